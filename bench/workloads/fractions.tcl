# fractions: a quotient that leaves whole numbers on two passes of three, in a loop of 300,000 passes.
proc main {} {
    set i 0
    set t 0
    while {$i < 300000} {
        incr i
        set t [expr {$i / 3.0}]
    }
    puts "last [expr {int($t)}]"
}
main
