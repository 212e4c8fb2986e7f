-- startup: a script of one assignment, for the cost of starting.
local i = 0
