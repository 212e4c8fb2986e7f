# branches: an if/else chain on the counter in a loop.
proc main {} {
    set i 0
    set a 0
    set b 0
    set c 0
    while {$i < 300000} {
        incr i
        if {$i % 3 == 0} {
            incr a
        } elseif {$i % 5 == 0} {
            incr b
        } else {
            incr c
        }
    }
    puts "a $a b $b c $c"
}
main
