# counter: a counter to 1,000,000 in a while loop.
i = 0
while i < 1000000:
    i += 1
print("count " + str(i))
