-- fractions: a quotient that leaves whole numbers on two passes of three, in a loop of 300,000 passes.
local i, t = 0, 0
while i < 300000 do
    i = i + 1
    t = i / 3
end
print("last " .. math.floor(t))
