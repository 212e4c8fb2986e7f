# counter: a counter to 1,000,000 in a while loop (a procedure, as Tcl compiles those).
proc main {} {
    set i 0
    while {$i < 1000000} {
        incr i
    }
    puts "count $i"
}
main
