-- text_building: a text built by joining, one character a pass, to 30,000 characters.
local i, t = 0, ""
while i < 30000 do
    i = i + 1
    t = t .. "x"
end
print("length " .. #t)
