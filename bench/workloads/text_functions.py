# text_functions: text functions and joining in a loop.
i = 0
n = 0
t = ""
while i < 100000:
    i += 1
    t = "abcdefghij"[i % 5:i % 5 + 3] + "-" + str(i)
    n = n + len(t)
print("length " + str(n) + " last " + t)
