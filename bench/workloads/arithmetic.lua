-- arithmetic: arithmetic with parentheses in a loop of 300,000 passes.
local i = 0
local s = 0
while i < 300000 do
    i = i + 1
    s = s + (((i * 7) % 1000) - (i % 13)) * 2
end
print("sum " .. s)
