-- text_functions: text functions and joining in a loop.
local i, n, t = 0, 0, ""
while i < 100000 do
    i = i + 1
    local from = i % 5
    t = string.sub("abcdefghij", from + 1, from + 3) .. "-" .. i
    n = n + #t
end
print("length " .. n .. " last " .. t)
