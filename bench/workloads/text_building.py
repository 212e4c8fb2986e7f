# text_building: a text built by joining, one character a pass, to 30,000 characters.
i = 0
t = ""
while i < 30000:
    i += 1
    t = t + "x"
print("length " + str(len(t)))
