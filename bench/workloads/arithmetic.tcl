# arithmetic: arithmetic with parentheses in a loop of 300,000 passes.
proc main {} {
    set i 0
    set s 0
    while {$i < 300000} {
        incr i
        set s [expr {$s + ((($i * 7) % 1000) - ($i % 13)) * 2}]
    }
    puts "sum $s"
}
main
