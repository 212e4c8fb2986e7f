# startup: a script of one assignment, for the cost of starting.
set i 0
