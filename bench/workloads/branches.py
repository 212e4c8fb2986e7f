# branches: an if/else chain on the counter in a loop.
i = 0
a = 0
b = 0
c = 0
while i < 300000:
    i += 1
    if i % 3 == 0:
        a += 1
    elif i % 5 == 0:
        b += 1
    else:
        c += 1
print("a " + str(a) + " b " + str(b) + " c " + str(c))
