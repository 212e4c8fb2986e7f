# text_building: a text built by joining, one character a pass, to 30,000 characters.
proc main {} {
    set i 0
    set t ""
    while {$i < 30000} {
        incr i
        set t "${t}x"
    }
    puts "length [string length $t]"
}
main
