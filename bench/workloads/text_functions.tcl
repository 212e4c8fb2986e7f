# text_functions: text functions and joining in a loop.
proc main {} {
    set i 0
    set n 0
    set t ""
    while {$i < 100000} {
        incr i
        set from [expr {$i % 5}]
        set t "[string range abcdefghij $from [expr {$from + 2}]]-$i"
        set n [expr {$n + [string length $t]}]
    }
    puts "length $n last $t"
}
main
