# arithmetic: arithmetic with parentheses in a loop of 300,000 passes.
i = 0
s = 0
while i < 300000:
    i += 1
    s = s + (((i * 7) % 1000) - (i % 13)) * 2
print("sum " + str(s))
