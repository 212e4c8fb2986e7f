-- counter: a counter to 1,000,000 in a while loop.
local i = 0
while i < 1000000 do
    i = i + 1
end
print("count " .. i)
