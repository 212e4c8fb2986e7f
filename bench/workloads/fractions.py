# fractions: a quotient that leaves whole numbers on two passes of three, in a loop of 300,000 passes.
i = 0
t = 0
while i < 300000:
    i += 1
    t = i / 3
print("last " + str(int(t)))
