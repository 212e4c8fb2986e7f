-- branches: an if/else chain on the counter in a loop.
local i, a, b, c = 0, 0, 0, 0
while i < 300000 do
    i = i + 1
    if i % 3 == 0 then
        a = a + 1
    elseif i % 5 == 0 then
        b = b + 1
    else
        c = c + 1
    end
end
print("a " .. a .. " b " .. b .. " c " .. c)
