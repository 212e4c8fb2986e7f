# startup: a script of one assignment, for the cost of starting.
i = 0
