// Programs of every kind the prepared layer covers, run with prepared execution on and with the
// text path alone: everything a script or its host can observe must be the same.
#include "prepared_differential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "core/text_convert.h"
#include "engine_test.h"
#include "exec_failure.h"

namespace tandrel::testing {
namespace {

// One entry of the table that the parameterised test below walks through. Only the name and the
// lines have to be given: the format and the step limit fall back to defaults, so an entry such as
// {"x", {u"a% << 1"}} is complete. The order of the members matters, because the table fills them
// by position.
struct ProgramCase {
    // Becomes the last part of a gtest name and is the key by which the depth test finds its
    // programs, so it must be unique and hold only letters, digits and underscores. Only the
    // pointer is kept, so the text has to outlive the table, as string literals do.
    const char* name;
    std::vector<Text> lines;
    // Given to the harness with the lines. Many entries exist mainly for it: the same lines can be
    // written and read differently when the comma is the decimal mark or the leading zero is
    // dropped.
    NumberFormat format = {};
    // Raised only by the deep chains, whose passes go through so many if lines. A program that
    // never ends by itself, such as the table's "while‹1› (1)" loop, needs a finite limit here to
    // come to an end.
    std::uint64_t stepLimit = kDefaultStepLimit;
};

/// The step limit of the programs that run deep else-if chains: four passes through a
/// thousand if lines.
constexpr std::uint64_t kDeepChainSteps = 20000;

// Appends `piece` `times` times, so the result has `times` times its length. Zero or a negative
// count gives an empty text, as the loop body is then never entered.
Text repeated(const Text& piece, int times) {
    Text text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

/// A text literal of `length` characters "x".
Text literalOf(int length) { return u"\"" + repeated(u"x", length) + u"\""; }

// Both formats give the decimal mark, then the grouping mark, then whether a number below one
// keeps its leading zero. In this one a dot groups thousands, which is why the entries on grouping
// let counters step past 999 and 999999.
const NumberFormat kDecimalComma{u',', u'.', true};
// Differs from the format above in two ways: 0 stands in the place of the grouping mark, and the
// leading zero is off, so a half is written with nothing before the comma.
const NumberFormat kCommaWithoutLeadingZero{u',', 0, false};

// Decimal digits with no grouping or padding, whatever format the program runs under, so the
// result can serve both as a block number and as a number in a formula.
Text number(int n) { return u16(std::to_string(n)); }

/// An else-if chain of `levels` levels (each level's else holding the next if), level k taken
/// when `d%` is k, adding k to `n%`; the innermost level has an else (stepping `m%`) when
/// `innermostElse`.
std::vector<Text> elseIfChain(int levels, bool innermostElse) {
    // With two levels and no innermost else the lines are if‹1› (d%==1), n% << n% + 1, else‹1›,
    // if‹2› (d%==2), n% << n% + 2, endif‹2›, endif‹1›. That is 4 * levels - 1 lines; the innermost
    // else and its step make it 4 * levels + 1.
    std::vector<Text> lines;
    for (int k = 1; k <= levels; ++k) {
        lines.push_back(u"if‹" + number(k) + u"› (d%==" + number(k) + u")");
        lines.push_back(u"n% << n% + " + number(k));
        // A level that is not the last needs its else, because the next if is nested in it.
        // Without it, the next if would sit in the branch where `d%` is k and ask whether `d%` is
        // k + 1, which cannot hold, so no deeper level would ever be taken.
        if (k < levels || innermostElse) lines.push_back(u"else‹" + number(k) + u"›");
    }
    // Comes right after the last else and before the first endif, so it runs only when `d%`
    // matches no level at all, for instance when it is 0.
    if (innermostElse) lines.push_back(u"m%++");
    // Counts down because the innermost block has to be closed first. Each endif carries the
    // number of its if, which pairs the two.
    for (int k = levels; k >= 1; --k) lines.push_back(u"endif‹" + number(k) + u"›");
    return lines;
}

/// A loop whose passes take an else-if chain of `levels` levels at its first level, at its
/// last two and then past its end (the innermost else, when it has one): inside the loop's
/// body, the chain's innermost branches run `levels` + 1 levels deep.
ProgramCase chainInALoop(const char* name, int levels, bool innermostElse) {
    // The four passes set `d%` to 1, levels - 1, levels and -0. The chain adds `d%` to `n%` when a
    // level matches, and -0 matches none as levels start at 1. A run that does not fail therefore
    // ends with `n%` at 2 * levels: for five levels, 1 + 4 + 5 = 10. The small ifs that choose
    // `d%` are closed before the chain opens, so they add nothing to its depth, while the
    // surrounding loop adds one level.
    ProgramCase c{
        name,
        {u"i% << 0", u"n% << 0", u"m% << 0", u"while‹1› (i%<4)", u"i%++", u"d% << 1",
         u"if‹1› (i%==2)", u"d% << " + number(levels - 1), u"endif‹1›", u"if‹1› (i%==3)",
         u"d% << " + number(levels), u"endif‹1›", u"if‹1› (i%==4)", u"d% << -0", u"endif‹1›"},
        {},
        kDeepChainSteps};
    // The chain has to follow the lines that choose `d%` and still lie inside the loop, so that
    // every pass goes through it with its own value. Its first if takes the number 1 again, which
    // is free since the ifs before it are closed.
    for (const Text& line : elseIfChain(levels, innermostElse)) c.lines.push_back(line);
    // Closes the loop, then reads `n%` once more on a line outside it. The copy in `k%` shows that
    // the sum left by the passes is also what later lines read.
    c.lines.insert(c.lines.end(), {u"loop‹1›", u"k% << n%"});
    return c;
}

/// A chain of `levels` levels at the top of the program, whose innermost level is taken.
ProgramCase chainAtTheTop(const char* name, int levels) {
    // With `d%` equal to `levels`, every condition but the last fails, so control goes down
    // through each else to the innermost if. There is no loop around the chain, so its innermost
    // branch is exactly `levels` deep, one less than in a loop. When nothing fails, `n%` and `k%`
    // both end at `levels`.
    ProgramCase c{name, {u"d% << " + number(levels), u"n% << 0"}, {}, kDeepChainSteps};
    for (const Text& line : elseIfChain(levels, false)) c.lines.push_back(line);
    // Reached only when the chain has been left normally. A run that fails on depth stores no
    // `k%`, so the stored variables tell the two outcomes apart as well.
    c.lines.push_back(u"k% << n%");
    return c;
}

// Builds the whole table anew on each call and returns it by value. The parameterised test and the
// depth test each ask for it, so both work on the same programs and the second finds its entries
// by name. A new entry needs nothing but its place in the list: it becomes a test of its own.
std::vector<ProgramCase> programCases() {
    // In these lines ƒ1£...ƒ1£ encloses a library call, " æ,Ø " separates its arguments, ®1©p®1©
    // stands for the property p, and ‹1› pairs a block's lines. In formulas "|" gives the
    // remainder and "\\", one backslash once compiled, the whole quotient. Most entries store
    // results in several variables, because stored values are what the comparison sees: the first
    // entry, for example, ends with `i%` at 20 and `j%` at -3.
    std::vector<ProgramCase> cases = {
        {"counter_loop_with_steps",
         {u"i% << 0", u"while‹1› (i%<20)", u"i%++", u"loop‹1›", u"j% << 5", u"while‹1› (j%>-3)",
          u"j%--", u"loop‹1›"}},
        {"two_decimal_and_text_assignments",
         {u"i% << 0", u"while‹1› (i%<7)", u"i%++", u"a%~i%/3", u"b% << i%/3", u"c% ~ 0-i%*1.005",
          u"loop‹1›"}},
        {"two_decimal_assignments_in_decimal_comma",
         {u"a%~1/3", u"b%~1234.5", u"c%~-0.5", u"d% << 2.5", u"d%++", u"e% << 1/4", u"e%--"},
         kDecimalComma},
        {"steps_without_leading_zero",
         {u"a% << 0.5", u"a%--", u"a%--", u"b% << -.25", u"b%++", u"c%~.5"},
         kCommaWithoutLeadingZero},
        {"numbers_near_ten_to_the_fifteen",
         {u"a% << 999999999999998", u"a%++", u"a%++", u"a%++", u"b% << a%+1", u"c% << -a%", u"c%--",
          u"d% << 999999999999999*10", u"e% << 123456789012345+0.5"}},
        {"negative_values_and_negative_zero",
         {u"a% << -0", u"b% << 0-0", u"c% << -(0)", u"d% << 0*-1", u"e% << a%-1", u"e%++",
          u"f% << -7|3", u"g% << (0-7)\\2", u"h% << -(a%)", u"i%~-0"}},
        {"fractions_and_fifteen_digit_rounding",
         {u"a% << 1/3", u"b% << a%*3", u"c% << 0.1+0.2", u"d% << 2/3", u"e% << 1/7*7", u"i% << 0",
          u"while‹1› (i%<12)", u"i%++", u"f% << f%+0.1", u"g% << i%/3", u"loop‹1›"}},
        {"joins_onto_themselves_and_copies",
         {u"t$ << \"a\"", u"i% << 0", u"while‹1› (i%<30)", u"i%++", u"t$ << t$ & \"b\"",
          u"t$ << t$ & i%", u"s$ << t$", u"s$ << s$ & s$", u"loop‹1›", u"u$ << t$ & t$"}},
        {"text_at_the_length_limit_and_one_past",
         {u"t$ << " + literalOf(16380), u"t$ << t$ & t$", u"s$ << t$",
          u"n% << ƒ1£String.length(t$)ƒ1£", u"t$ << " + literalOf(16381), u"t$ << t$ & t$"}},
        {"growing_text_read_in_its_condition",
         {u"t$ << \"x\"", u"while‹1› (ƒ1£String.length(t$)ƒ1£<300)", u"t$ << t$ & \"yz\"",
          u"loop‹1›", u"n% << ƒ2£String.length(t$)ƒ2£"}},
        {"string_routines_with_literal_and_variable_arguments",
         {u"t$ << \"abcdefghij\"", u"i% << 0", u"while‹1› (i%<12)", u"i%++",
          u"a$ << ƒ1£String.mid(t$ æ,Ø (i%|5)+1 æ,Ø 3)ƒ1£ & \"-\" & i%",
          u"b$ << ƒ1£String.left(\"abc\" æ,Ø i%-2)ƒ1£", u"c$ << ƒ1£String.right(t$ æ,Ø i%)ƒ1£",
          u"n% << n% + ƒ1£String.length(a$)ƒ1£", u"f% << ƒ1£String.find(t$ æ,Ø \"e\")ƒ1£",
          u"g% << ƒ1£String.asc(a$)ƒ1£", u"h@ << ƒ1£String.isEmpty(b$)ƒ1£", u"loop‹1›"}},
        {"numeric_routines_keep_numbers",
         {u"ƒ1£Numeric.rnd(-1)ƒ1£", u"i% << 0", u"while‹1› (i%<6)", u"i%++",
          u"a% << ƒ1£Numeric.sqr(i%)ƒ1£", u"b$ << ƒ1£Numeric.toString(i%/4)ƒ1£",
          u"c% << ƒ1£Numeric.rnd(0)ƒ1£", u"loop‹1›"},
         kDecimalComma},
        {"calls_inside_conditions",
         {u"t$ << \"abc\"", u"if‹1› (ƒ1£String.length(t$)ƒ1£>2)", u"a% << 1", u"else‹1›",
          u"a% << 2", u"endif‹1›", u"if‹1› (ƒ1£String.compare(t$ æ,Ø \"abc\")ƒ1£)", u"b% << 1",
          u"endif‹1›"}},
        {"wrong_counts_and_unknown_routines",
         {u"a$ << ƒ1£String.left(\"abc\")ƒ1£", u"b% << ƒ1£String.nope(1)ƒ1£",
          u"c% << ƒ1£String.length(\"a\" æ,Ø 1)ƒ1£"}},
        {"boxes_and_their_answers",
         {u"a% << ƒ1£System.messagebox(\"ask\" æ,Ø \"Q\" æ,Ø 4+32)ƒ1£",
          u"b$ << ƒ1£System.inputbox(\"name\" æ,Ø \"T\")ƒ1£", u"ƒ1£System.messagebox(b$ & a%)ƒ1£"}},
        {"property_assignments",
         {u"®1©p®1© << 3", u"®1©p®1©~®1©p®1©/7", u"a% << ®1©p®1©+1", u"®2©q®2© << \"x\" & a%",
          u"b$ << ®1©q®1© & \"!\"", u"c% << ®1©r®1©"}},
        {"exit_lines_in_nested_blocks",
         {u"i% << 0", u"while‹1› (i%<10)", u"i%++", u"if‹1› (i%==4)", u"exit", u"endif‹1›",
          u"j% << i%", u"loop‹1›", u"k% << 1", u"exit", u"k% << 2"}},
        {"nested_loops_and_blocks",
         {u"i% << 0", u"while‹1› (i%<4)", u"i%++", u"j% << 0", u"while‹2› (j%<3)", u"j%++",
          u"if‹1› ((i%+j%)|2==0)", u"n% << n%+1", u"else‹1›", u"if‹2› (j%==2)", u"m%--",
          u"endif‹2›", u"endif‹1›", u"loop‹2›", u"loop‹1›"}},
        {"failures_and_their_boxes",
         {u"a% << 1", u"b% << a%/0", u"t$ << \"x\"", u"t$++", u"never"}},
        {"a_loop_that_never_ends", {u"i% << 0", u"while‹1› (1)", u"i%++", u"loop‹1›"}},
        {"values_that_leave_whole_numbers",
         {u"i% << 0", u"while‹1› (i%<20)", u"i%++", u"t% << i% / 3", u"u% << t%*3", u"loop‹1›"}},
        {"held_numbers_written_with_grouping",
         {u"b% << 999", u"b%++", u"c% << b%+1", u"t$ << \"n=\" & b%", u"d% << 999999", u"d%++",
          u"e% << d%*1000", u"a% << 0", u"while‹1› (a%<3000000)", u"a% << a% + 99999", u"loop‹1›"},
         kDecimalComma},
        {"held_numbers_joined_onto_themselves",
         {u"a% << 5", u"a% << a% & 1", u"a% << a% & a%", u"a%++", u"s$ << a%", u"s$ << s$ & \"x\"",
          u"n << 5", u"n++"}},
        {"held_numbers_read_by_string_routines",
         {u"a% << 12345", u"a%++", u"n% << ƒ1£String.length(a%)ƒ1£",
          u"l$ << ƒ1£String.left(a% æ,Ø 2)ƒ1£", u"m$ << ƒ1£String.mid(a% æ,Ø 2 æ,Ø 2)ƒ1£",
          u"f% << ƒ1£String.find(a% æ,Ø \"3\")ƒ1£", u"®1©p®1© << a%", u"c@ << a%"},
         kDecimalComma},
        {"held_numbers_past_ten_to_the_fifteen",
         {u"a% << 1", u"while‹1› (a%<10000000000000000)", u"a% << a%*3", u"loop‹1›", u"b% << 32766",
          u"b%++", u"b%++", u"b% << b%*2"}},
        {"identical_calls_of_one_number_run_once",
         {u"ƒ1£Numeric.rnd(-1)ƒ1£", u"i% << 0", u"while‹1› (i%<3)", u"i%++",
          u"r$ << ƒ1£Numeric.rnd()ƒ1£ & ƒ1£Numeric.rnd()ƒ1£ & ƒ2£Numeric.rnd()ƒ2£",
          u"ƒ1£System.messagebox(\"a\")ƒ1£ & ƒ1£System.messagebox(\"a\")ƒ1£",
          u"a$ << ƒ1£System.inputbox(\"p\")ƒ1£ & ƒ1£System.inputbox(\"p\")ƒ1£",
          u"b$ << ƒ1£String.left(\"abc\" æ,Ø 1)ƒ1£ & ƒ1£String.right(\"abc\" æ,Ø 1)ƒ1£",
          u"loop‹1›"}},
        {"call_results_holding_markers",
         {u"t$ << \"ƒ1£String.length(\"ab\")ƒ1£\"", u"i% << 0", u"while‹1› (i%<3)", u"i%++",
          u"a$ << ƒ2£String.right(t$ æ,Ø 20)ƒ2£ & ƒ1£String.length(\"x\")ƒ1£",
          u"b$ << ƒ2£String.left(t$ æ,Ø 3)ƒ2£ & \"-\" & ƒ1£String.length(t$)ƒ1£", u"loop‹1›"}},
        {"marker_numbers_with_leading_zeros_or_past_the_limit",
         {u"i% << 0", u"while‹1› (i%<3)", u"i%++", u"a% << ƒ02£String.length(\"ab\")ƒ02£",
          u"b% << ƒ2£String.length(\"ab\")ƒ02£", u"c% << ƒ1£String.length(\"ab\")ƒ2£ƒ1£",
          u"d% << ƒ32767£String.length(\"ab\")ƒ32767£",
          u"e% << ƒ32768£String.length(\"ab\")ƒ32768£", u"loop‹1›"}},
        {"calls_nested_and_side_by_side",
         {u"i% << 0", u"while‹1› (i%<4)", u"i%++",
          u"a% << ƒ2£String.length(ƒ1£String.left(\"abc\" æ,Ø i%)ƒ1£)ƒ2£",
          u"b% << ƒ1£String.length(ƒ2£String.left(\"abc\" æ,Ø i%)ƒ2£)ƒ1£",
          u"c% << ƒ1£String.length(\"ab\")ƒ1£ƒ1£String.length(\"abc\")ƒ1£",
          u"ƒ1£System.messagebox(i%)ƒ1£ ƒ1£System.messagebox(i%+1)ƒ1£",
          u"d$ << ƒ1£String.nope(i%)ƒ1£ & ƒ1£Database.x()ƒ1£", u"loop‹1›"}},
        {"calls_reading_properties_and_windows",
         {u"i% << 0", u"while‹1› (i%<3)", u"i%++", u"a% << ƒ1£String.length(®1©p®1©)ƒ1£",
          u"®1©p®1© << ®1©p®1© & \"x\"", u"ƒ1£Form.¢1¤.open()ƒ1£",
          u"®1©Form.¢1¤.caption®1© << \"x\" & i%", u"loop‹1›"}},
        {"call_results_in_formulas_while_the_argument_changes",
         {u"ƒ1£Numeric.rnd(-1)ƒ1£",
          u"i% << 0",
          u"t$ << \"a\"",
          u"while‹1› (i%<12)",
          u"i%++",
          u"if‹1› (i%|4==0)",
          u"t$ << \"\"",
          u"else‹1›",
          u"t$ << t$ & \"b\"",
          u"endif‹1›",
          u"if‹1› (i%==7)",
          u"t$ << \"999999999999999\"",
          u"endif‹1›",
          u"if‹1› (i%==9)",
          u"t$ << \"-0\"",
          u"endif‹1›",
          u"a% << ƒ1£String.length(t$)ƒ1£ + 1",
          u"b% << ƒ1£Numeric.sqr(i%)ƒ1£ * 2",
          u"c% << ƒ1£String.toNumeric(t$)ƒ1£+1",
          u"d% << 0-ƒ1£String.toNumeric(t$)ƒ1£",
          u"e% << ƒ1£String.find(t$ æ,Ø \"b\")ƒ1£*ƒ2£String.length(t$)ƒ2£",
          u"f% << ƒ1£String.isEmpty(t$)ƒ1£*i%",
          u"g% ~ ƒ1£String.toNumeric(t$)ƒ1£/3",
          u"h% << ƒ1£Numeric.rnd()ƒ1£*0+i%",
          u"j% << ƒ1£String.length(t$ æ,Ø 1)ƒ1£+1",
          u"if‹1› (ƒ1£String.compare(t$ æ,Ø \"b\")ƒ1£ - 1 < 0)",
          u"k%++",
          u"endif‹1›",
          u"loop‹1›"},
         kDecimalComma},
        {"negative_zeros_joined_and_stepped",
         {u"i% << 0", u"while‹1› (i%<3)", u"i%++", u"a% << -0", u"t$ << \"x\" & a%", u"b% << 0*-1",
          u"s$ << a% & b% & \"y\"", u"c% << (0-1)*0", u"u$ << c% & i%", u"d% << -0.0",
          u"v$ << \"k\" & d%", u"a%--", u"a%++", u"w$ << a% & \"-\"", u"loop‹1›"},
         kDecimalComma},
        {"whole_number_call_results_in_a_grouping_format",
         {u"t$ << " + literalOf(1234), u"i% << 0", u"while‹1› (i%<3)", u"i%++",
          u"a$ << ƒ1£String.length(t$)ƒ1£ & \"|\"", u"b$ << ƒ1£Numeric.sqr(1522756)ƒ1£ & \"|\"",
          u"c$ << ƒ1£Numeric.sqr(1000000000000)ƒ1£ & \"|\"", u"d% << ƒ1£String.length(t$)ƒ1£ + 0",
          u"e$ << ƒ1£Numeric.sqr(i%*1000000)ƒ1£ & \"|\"",
          u"f$ << ƒ1£String.asc(\"é\")ƒ1£ & ƒ2£String.length(t$)ƒ2£", u"loop‹1›"},
         NumberFormat{u'.', u',', true}},
        {"else_if_chains_on_remainders_in_a_loop",
         {u"i% << 0",
          u"a% << 0",
          u"b% << 0",
          u"c% << 0",
          u"d% << 0",
          u"while‹1› (i%<31)",
          u"i%++",
          u"if‹1› (i% | 3 == 0)",
          u"a%++",
          u"else‹1›",
          u"if‹2› (i%|5==0)",
          u"b%++",
          u"else‹2›",
          u"if‹3› ((i%|7)==1)",
          u"c% << c% + 0.5",
          u"else‹3›",
          u"d%--",
          u"endif‹3›",
          u"endif‹2›",
          u"endif‹1›",
          u"loop‹1›"}},
        {"each_comparison_below_at_and_above_its_bound",
         {u"i% << -1",
          u"a% << 0",
          u"b% << 0",
          u"c% << 0",
          u"d% << 0",
          u"e% << 0",
          u"g% << 0",
          u"h% << 0",
          u"j% << 0",
          u"k% << 0",
          u"m% << 0",
          u"while‹1› (i%<4)",
          u"i%++",
          u"f% << i%/2",
          u"z% << (i%-2)*0-0",
          u"if‹1› (i%<=2)",
          u"a%++",
          u"endif‹1›",
          u"if‹1› (i%>=2)",
          u"b%++",
          u"endif‹1›",
          u"if‹1› (i%<2)",
          u"c%++",
          u"endif‹1›",
          u"if‹1› (i%>2)",
          u"d%++",
          u"endif‹1›",
          u"if‹1› (i%==2)",
          u"e%++",
          u"endif‹1›",
          u"if‹1› (i%!=2)",
          u"g%++",
          u"endif‹1›",
          u"if‹1› (f%<=1)",
          u"h%++",
          u"endif‹1›",
          u"if‹1› (f%>=0.5)",
          u"j%++",
          u"endif‹1›",
          u"if‹1› (z%==0)",
          u"k%++",
          u"endif‹1›",
          u"if‹1› (z%<=-0)",
          u"m%++",
          u"endif‹1›",
          u"loop‹1›"}},
        {"conditions_joined_by_logical_operators",
         {u"i% << -3", u"a% << 0", u"b% << 0", u"c% << 0", u"while‹1› (i%<12 and not (i%==9))",
          u"i%++", u"if‹1› ((i%|3==0) or (i%|5==0))", u"a%++", u"endif‹1›",
          u"if‹1› (i%>2 xor i%<-1)", u"b%++", u"endif‹1›", u"if‹1› (i%!=4 and i%>=0 and i%<=7)",
          u"c%++", u"endif‹1›", u"loop‹1›"}},
        {"counters_passing_ten_to_the_fifteen",
         {u"b% << 999999999999997", u"d% << -999999999999998", u"t$ << \"\"", u"i% << 0",
          u"while‹1› (i%<6)", u"i%++", u"b%++", u"d%--", u"t$ << t$ & b% & \";\"", u"c% << b%/7",
          u"e% << d% * 2", u"g% << b%|7", u"f% << b% + d%", u"loop‹1›"}},
        {"calls_joined_with_variables_in_a_loop",
         {u"i% << 0", u"n% << 0", u"s$ << \"\"", u"while‹1› (i%<9)", u"i%++",
          u"t$ << ƒ1£String.mid(\"abcdefghij\" æ,Ø (i%|5)+1 æ,Ø 3)ƒ1£ & \"-\" & i%",
          u"n% << n% + ƒ1£String.length(t$)ƒ1£", u"r$ << ƒ1£Numeric.sqr(i%)ƒ1£ & \"|\" & i%/4",
          u"q$ << ƒ1£Numeric.toString(i%/3)ƒ1£ & ƒ2£String.right(t$ æ,Ø 2)ƒ2£",
          u"f% << ƒ1£Numeric.sqr(i%)ƒ1£ * 3", u"s$ << s$ & ƒ1£String.left(t$ æ,Ø (i%|3)+1)ƒ1£",
          u"loop‹1›"},
         kDecimalComma},
        {"a_failing_line_in_the_middle_of_a_loop_body",
         {u"t$ << \"x\"", u"i% << 0", u"j% << 0", u"k% << 0", u"while‹1› (i%<5)", u"i%++",
          u"j% << j% + i%", u"if‹1› (i%==3)", u"t$++", u"endif‹1›", u"k%--", u"loop‹1›"}},
        {"an_exit_under_a_condition_then_the_next_loop",
         {u"i% << 0", u"j% << 0", u"s$ << \"\"", u"while‹1› (i%<50)", u"i%++", u"s$ << s$ & i%",
          u"if‹1› (i%|4==3)", u"exit", u"endif‹1›", u"j%++", u"loop‹1›", u"while‹1› (i%>0)",
          u"i%--", u"if‹1› (i%<2)", u"exitx% << i%", u"endif‹1›", u"loop‹1›", u"k% << i%"}},
        // More misses than covered passes give a line's operation up; the later passes, which
        // it would cover again, then run on the text path.
        {"lines_given_up_after_their_misses_then_covered_again",
         {u"i% << 0",
          u"b% << 0.5",
          u"c% << 0",
          u"s$ << \"\"",
          u"while‹1› (i%<60)",
          u"i%++",
          u"if‹1› (i%==20)",
          u"b% << 2",
          u"endif‹1›",
          u"if‹1› (i%==40)",
          u"b% << -0",
          u"endif‹1›",
          u"a% << b%*i%",
          u"t% << i%/3",
          u"u% << t%+b%",
          u"r% << ƒ1£Numeric.sqr(i%)ƒ1£ + b%",
          u"s$ << ƒ1£String.right(s$ & t% æ,Ø 12)ƒ1£",
          u"if‹1› (t%<b%*10)",
          u"c%++",
          u"endif‹1›",
          u"loop‹1›"}},
        // Every test a line's text matches is carried out: "~" or "++" inside a literal, a
        // line beginning with "exit", a call line that also assigns.
        {"lines_that_several_tests_match",
         {u"i% << 0", u"t$ << \"a\"", u"s$ << \"b\"", u"a% << 1", u"while‹1› (i%<3)", u"i%++",
          u"t$ << \"x~y\"", u"s$ << \"a++\"", u"u$ << \"--++\"", u"v$ << t$ & \"~\"",
          u"a% << i% ~ 2", u"ƒ1£String.length(t$)ƒ1£ << 3", u"n% << ƒ1£String.length(\"a++\")ƒ1£",
          u"c$ << \"while‹9›\"", u"exitx% << i%", u"loop‹1›", u"b% << a%"}},
        // A block line whose text holds " << " is a text assignment too, with calls on both
        // sides: its condition and the assignment's expression are two expressions.
        {"block_lines_that_are_text_assignments_of_calls",
         {u"t$ << \"abc\"", u"i% << 0", u"a% << 0", u"while‹1› (i%<3)", u"i%++",
          u"while‹2› ƒ1£String.length(t$)ƒ1£ << ƒ2£String.length(\"\")ƒ2£", u"a%++", u"exit",
          u"loop‹2›", u"if‹3› ƒ1£String.length(t$)ƒ1£ << ƒ2£String.left(t$ æ,Ø 1)ƒ2£", u"a%++",
          u"endif‹3›", u"loop‹1›"}},
        // The box answers 7, then 1: run again on one engine, the program stores its variables
        // in the other order, so what a run found by name must not be taken for the next.
        {"variables_stored_in_another_order_on_the_next_run",
         {u"a% << ƒ1£System.messagebox(\"q\" æ,Ø \"T\" æ,Ø 4)ƒ1£", u"if‹1› (a%==7)", u"z% << 1",
          u"w$ << \"a\"", u"else‹1›", u"w$ << \"b\"", u"y$ << \"c\"", u"z% << 2", u"endif‹1›",
          u"i% << 0", u"while‹1› (i%<3)", u"i%++", u"z% << z% + i%", u"w$ << w$ & z%",
          u"v$ << w$ & ƒ1£String.left(\"xyz\" æ,Ø i%)ƒ1£ & z%",
          u"y$ << ƒ1£String.right(w$ æ,Ø 2)ƒ1£", u"x% << ƒ1£String.length(v$)ƒ1£",
          u"n% << ƒ1£String.length(w$)ƒ1£ + z%", u"loop‹1›"}},
        // The rest of a join onto its own target shows a box (a variable never stored, a
        // message box): the host that stores values and runs the lines while it is open must
        // not change what the join reads first.
        {"joins_onto_themselves_whose_rest_shows_a_box",
         {u"a% << 1", u"b% << 2", u"c% << 3", u"t$ << \"x~y\"", u"t$ << t$ & b%-q%", u"i% << 0",
          u"s$ << \"s\"", u"while‹1› (i%<3)", u"i%++",
          u"s$ << s$ & ƒ1£System.messagebox(\"q\")ƒ1£ & i%", u"loop‹1›"}},
        {"every_type_character",
         {u"a$ << \"1\"", u"b% << a$", u"c@ << b%>0", u"d << 1", u"e@ << \"x\"", u"f% << c@",
          u"g$ << c@ & b%"}},
        {"conditions_at_the_32_bit_edges_of_remainder_and_quotient",
         {u"c% << 2147483640",
          u"a% << 0",
          u"b% << 0",
          u"e% << 0",
          u"g% << 0",
          u"while‹1› (c%<2147483647)",
          u"c%++",
          u"d% << 0-c%-1",
          u"if‹1› (c%|2==1)",
          u"a%++",
          u"endif‹1›",
          u"if‹1› (c%\\3>=715827882)",
          u"b%++",
          u"endif‹1›",
          u"if‹1› (d%|5!=0 and d%\\2<-1073741823)",
          u"e%++",
          u"endif‹1›",
          u"if‹1› ((c% xor d%)==-1)",
          u"g%++",
          u"endif‹1›",
          u"loop‹1›"}},
        // The remainder of 2,147,483,648 is out of range: a formula error, whose text no
        // condition takes.
        {"a_remainder_passing_the_32_bit_range_in_a_condition",
         {u"c% << 2147483645", u"n% << 0", u"while‹1› (c%<2147483650)", u"c%++", u"if‹1› (c%|7>=0)",
          u"n%++", u"endif‹1›", u"loop‹1›"}},
        {"a_quotient_passing_the_32_bit_range_in_a_condition",
         {u"d% << -2147483645", u"n% << 0", u"while‹1› (d%>-2147483650)", u"d%--",
          u"if‹1› (d%\\2<0)", u"n%++", u"endif‹1›", u"loop‹1›"}},
        // Halves round to the even neighbour: 2,147,483,646.5 to ...646, ...647.5 out of range.
        {"halves_rounded_to_even_at_the_32_bit_edge",
         {u"c% << 2147483643", u"n% << 0", u"while‹1› (c%<2147483647)", u"c%++",
          u"if‹1› ((c%+0.5)|2==0 or (0-c%-1.5)\\2<0)", u"n%++", u"endif‹1›", u"loop‹1›"}},
        // A negative value after a minus makes "--", which the text path reads as "-1": the
        // condition's numbers are not what they seem.
        {"conditions_of_variables_after_a_minus_going_negative",
         {u"i% << 0",
          u"a% << 0",
          u"c% << 0",
          u"e% << 0",
          u"g% << 0",
          u"h% << 0",
          u"while‹1› (i%<6)",
          u"i%++",
          u"b% << 2-i%",
          u"if‹1› (i%-b%>2)",
          u"a%++",
          u"endif‹1›",
          u"if‹1› ((i%-b%)|3==0)",
          u"c%++",
          u"endif‹1›",
          u"if‹1› (0-b%<1)",
          u"e%++",
          u"endif‹1›",
          u"if‹1› (i%*2-b%>=4 and i% - b% > 1)",
          u"g%++",
          u"endif‹1›",
          u"if‹1› (i%-b%-b%)",
          u"h%++",
          u"endif‹1›",
          u"loop‹1›"}},
        {"every_logical_operator_as_a_condition",
         {u"i% << -2",
          u"a% << 0",
          u"b% << 0",
          u"c% << 0",
          u"e% << 0",
          u"f% << 0",
          u"g% << 0",
          u"h% << 0",
          u"j% << 0",
          u"k% << 0",
          u"while‹1› (i%<3)",
          u"i%++",
          u"if‹1› (i%>0 and i%<2)",
          u"a%++",
          u"endif‹1›",
          u"if‹1› (i%<0 or i%==2)",
          u"b%++",
          u"endif‹1›",
          u"if‹1› (i%>=0 xor i%>=1)",
          u"c%++",
          u"endif‹1›",
          u"if‹1› (i%>0 eqv i%>1)",
          u"e%++",
          u"endif‹1›",
          u"if‹1› (i%>0 imp i%>1)",
          u"f%++",
          u"endif‹1›",
          u"if‹1› (not i%>0)",
          u"g%++",
          u"endif‹1›",
          u"if‹1› (i% and 1)",
          u"h%++",
          u"endif‹1›",
          u"if‹1› (i% or 0 eqv 0)",
          u"j%++",
          u"endif‹1›",
          u"if‹1› (not i% imp i%)",
          u"k%++",
          u"endif‹1›",
          u"loop‹1›"}},
        {"conditions_holding_library_calls",
         {u"t$ << \"abcabc\"",
          u"s$ << \"\"",
          u"i% << 0",
          u"while‹1› (ƒ1£String.length(s$)ƒ1£ < 9)",
          u"i%++",
          u"s$ << s$ & ƒ1£String.mid(t$ æ,Ø i% æ,Ø 2)ƒ1£",
          u"if‹1› (ƒ1£Numeric.sqr(i%)ƒ1£>2)",
          u"a%++",
          u"endif‹1›",
          u"if‹1› (ƒ1£Numeric.sqr(i%*i%)ƒ1£==i%)",
          u"b%++",
          u"endif‹1›",
          u"if‹1› (ƒ1£String.find(s$ æ,Ø \"c\")ƒ1£ and i%|2==0)",
          u"c%++",
          u"endif‹1›",
          u"if‹1› (ƒ1£String.length(s$)ƒ1£ | 3 == 0)",
          u"d%++",
          u"endif‹1›",
          u"if‹1› (ƒ1£String.compare(s$ æ,Ø \"abcb\")ƒ1£ == 0)",
          u"e%++",
          u"endif‹1›",
          u"if‹1› (ƒ2£String.isEmpty(ƒ1£String.left(s$ æ,Ø i%-3)ƒ1£)ƒ2£)",
          u"f%++",
          u"endif‹1›",
          u"if‹1› (ƒ1£String.length(s$)ƒ1£ + i% >= 2*i%)",
          u"g%++",
          u"endif‹1›",
          u"if‹1› (ƒ1£String.toNumeric(\"1,5\")ƒ1£ < i% and ƒ2£Numeric.sqr(i%)ƒ2£ < 2)",
          u"h%++",
          u"endif‹1›",
          u"loop‹1›"}},
        {"short_and_long_text_results",
         {u"u$ << \"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+\"",
          u"t$ << " + literalOf(32700), u"i% << 0", u"s$ << \"\"", u"n% << 0", u"while‹1› (i%<40)",
          u"i%++", u"s$ << ƒ1£String.left(u$ æ,Ø i%)ƒ1£",
          u"r$ << ƒ1£String.mid(u$ æ,Ø i% æ,Ø 2)ƒ1£ & s$",
          u"q$ << s$ & ƒ1£String.right(u$ æ,Ø i%|9)ƒ1£",
          u"w$ << ƒ1£String.right(t$ æ,Ø 32600 + i%)ƒ1£",
          u"v$ << ƒ1£String.left(w$ æ,Ø i%*800)ƒ1£ & \"|\"",
          u"n% << n% + ƒ1£String.length(r$)ƒ1£ + ƒ2£String.length(v$)ƒ2£",
          u"if‹1› (ƒ1£String.length(q$)ƒ1£ > 20)", u"p$ << q$ & q$", u"endif‹1›", u"loop‹1›"}},
    };
    // Conditions whose formula leaves a token it never computed ("0.0", "007", the first of
    // two numbers, a number before an operator in last place), whose truth the locale reads.
    const std::vector<Text> fixedTexts = {
        u"i% << 0",     u"a% << 0",        u"b% << 0",      u"while‹1› (i%<3)",
        u"i%++",        u"if‹1› (0.0)",    u"a%++",         u"endif‹1›",
        u"if‹1› (007)", u"a%++",           u"endif‹1›",     u"if‹1› (-0)",
        u"a%++",        u"endif‹1›",       u"if‹1› (.0)",   u"a%++",
        u"endif‹1›",    u"if‹1› (1.)",     u"a%++",         u"endif‹1›",
        u"if‹1› (0,0)", u"a%++",           u"endif‹1›",     u"if‹1› (-0.0)",
        u"a%++",        u"endif‹1›",       u"if‹1› (0.50)", u"b%++",
        u"endif‹1›",    u"if‹1› (i%-1 0)", u"b%++",         u"endif‹1›",
        u"if‹1› (i%<)", u"b%++",           u"endif‹1›",     u"if‹1› (i%-i%)",
        u"b%++",        u"endif‹1›",       u"loop‹1›",      u"if‹1› (==5)",
        u"b%++",        u"endif‹1›"};
    // One list runs under three formats, since a token such as "0.0", "0,0" or ".0" may count as a
    // number under one decimal mark and not under another. In the loop `a%` counts seven of the
    // conditions and `b%` four more, so one truth value read differently changes a total. The list
    // is copied into each entry and can be used again.
    cases.push_back({"conditions_left_as_fixed_texts", fixedTexts});
    cases.push_back({"conditions_left_as_fixed_texts_in_decimal_comma", fixedTexts, kDecimalComma});
    // The only one of the three in which a fraction is written without its leading zero, so ".0"
    // and "0.50" are tried under both ways of writing a number below one.
    cases.push_back({"conditions_left_as_fixed_texts_without_leading_zero", fixedTexts,
                     kCommaWithoutLeadingZero});
    // Blocks nested to the deepest level a run allows, and one past it: the failure, its
    // line and what ran before it.
    cases.push_back(
        chainInALoop("else_if_chain_in_a_loop_to_the_depth_limit", kMaxBlockDepth - 1, false));
    // One level less than the limit, because the loop around the chain takes a level itself. Were
    // the limit 5, a chain of four levels in the loop would put its innermost branch at depth 5,
    // still allowed.
    cases.push_back(
        chainInALoop("else_if_chain_in_a_loop_one_past_the_depth_limit", kMaxBlockDepth, false));
    // As many levels as the limit, so the loop around them pushes the innermost if one past it.
    // With a limit of 5 that if would be at depth 6, first reached on the third pass, where `d%`
    // equals the number of levels; the second pass stops one level higher and still fits.
    cases.push_back(chainInALoop("else_if_chain_in_a_loop_ending_in_an_else_past_the_limit",
                                 kMaxBlockDepth, true));
    // With no loop around it, a chain may have as many levels as the limit itself.
    cases.push_back(chainAtTheTop("else_if_chain_to_the_depth_limit", kMaxBlockDepth));
    // One level more than the entry before, which is the smallest chain at the top of a program
    // that fails. Both entries follow kMaxBlockDepth, so they stay on either side of the limit if
    // the constant changes.
    cases.push_back(chainAtTheTop("else_if_chain_one_past_the_depth_limit", kMaxBlockDepth + 1));
    return cases;
}

// Has no state or set-up of its own: it only gives the test access to its parameter. Each table
// entry runs as a separate test, so one that disagrees does not stop the others.
class PreparedDifferential : public ::testing::TestWithParam<ProgramCase> {};

// Copies the entry into the harness's own program type, adds the answers the boxes will give and
// asks for the first difference between the prepared runs and the text path. An empty result means
// that the two agree.
TEST_P(PreparedDifferential, AgreesWithTheTextPath) {
    DifferentialProgram program;
    program.lines = GetParam().lines;
    program.format = GetParam().format;
    program.stepLimit = GetParam().stepLimit;
    // The entry that stores variables in another order depends on these values and their order.
    // Its first box must answer 7, which takes the branch storing `z%` before `w$`; the next
    // answer, 1, takes the else, which stores `w$` and `y$` first. With two equal answers both
    // runs would store in the same order and the entry would no longer test anything.
    program.buttonAnswers = {7, 1};
    // Reaches the programs through their input boxes and is stored in text variables such as `b$`.
    // Its comma is the decimal mark in some of the table's formats and not in others.
    program.inputAnswers = {u"2,5"};
    auto difference = preparedDifference(program);
    // The text after the check is evaluated only when the check fails, so `difference` is not
    // dereferenced while it is empty. The listing of the program is added because a difference
    // means little without the lines that caused it.
    EXPECT_FALSE(difference) << *difference << "\n" << describeProgram(program);
}

// Names each test after its entry instead of its index, so one program can be picked with a
// filter, for example Programs/PreparedDifferential.AgreesWithTheTextPath/counter_loop_with_steps.
// gtest refuses duplicate names and characters other than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, PreparedDifferential, ::testing::ValuesIn(programCases()),
                         [](const auto& entry) { return std::string(entry.param.name); });

// The deep chains above reach the depth they are named for: the text path fails one level
// past the limit, at the innermost if line taken, and not at the limit.
TEST(PreparedDifferentialDepth, ChainsReachTheDepthLimit) {
    // The comparison test would also pass if both ways of running failed alike for some other
    // reason, such as the step limit. This test rules that out by asking for the exact depth
    // message; the number in it comes from the constant, so it follows a change of the limit.
    const Text kTooDeep =
        u"Blocks are nested more than " + number(kMaxBlockDepth) + u" levels deep";
    // Pairs an entry of the table with whether the text path must fail on it.
    struct Expected {
        const char* name;
        bool fails;
    };
    // The names have to match the table letter for letter. Entries that end at the limit must pass
    // and those one level past it must fail, so the limit is pinned from both sides, inside a loop
    // and at the top of a program.
    const Expected expected[] = {{"else_if_chain_in_a_loop_to_the_depth_limit", false},
                                 {"else_if_chain_in_a_loop_one_past_the_depth_limit", true},
                                 {"else_if_chain_in_a_loop_ending_in_an_else_past_the_limit", true},
                                 {"else_if_chain_to_the_depth_limit", false},
                                 {"else_if_chain_one_past_the_depth_limit", true}};
    std::vector<ProgramCase> cases = programCases();
    for (const Expected& e : expected) {
        // The names are character pointers, so comparing them directly would compare addresses.
        // Turning one side into a std::string makes it a comparison of the characters.
        auto c = std::find_if(cases.begin(), cases.end(),
                              [&](const ProgramCase& p) { return std::string(p.name) == e.name; });
        // Has to be an assertion that ends the test: if an entry is renamed or removed, `c` is the
        // end iterator and must not be dereferenced below.
        ASSERT_NE(c, cases.end()) << e.name;
        DifferentialProgram program;
        program.lines = c->lines;
        // The chains need their raised limit here as well; with a smaller one a run could stop on
        // its steps before it reaches the depth being tested. The format is not copied, as the
        // chain entries all use the default one.
        program.stepLimit = c->stepLimit;
        RunSetting textPath;
        // Only the text path runs here, because it is the reference. That prepared execution
        // behaves the same on these programs is what the parameterised test checks.
        textPath.prepared = false;
        RunObservation seen = observeRun(program, textPath);
        EXPECT_EQ(seen.failure.has_value(), e.fails) << e.name;
        // The entries that stay within the limit leave no message to read, and the check above has
        // already reported a missing or unexpected failure.
        if (seen.failure) {
            EXPECT_EQ(u16(*seen.failure), kTooDeep) << e.name;
        }
    }
}

// The store holds a bounded number of characters in all: a text a prepared line stores fails
// where add_var fails once the store is nearly full. About a thousand variables of 32,766
// characters fill it; then a loop stores a text that grows by 4,000 characters a pass.
TEST(PreparedDifferentialStore, TextsStoredNearTheStoresCharacterLimit) {
    // Together with `t$` itself this makes 1,023 variables of 32,766 characters, or 33,519,618 in
    // all. The number is chosen so that the loop after them meets the limit of the store: with far
    // fewer variables it would never get there, and with more the filling lines themselves would
    // fail first.
    constexpr int kFilledVariables = 1022;
    DifferentialProgram program;
    // The 32,764 characters between the quotes and the two quotes make the 32,766 of the count
    // above.
    program.lines = {u"t$ << " + literalOf(32764)};
    for (int i = 1; i <= kFilledVariables; ++i)
        program.lines.push_back(u"v" + u16(std::to_string(i)) + u"$ << t$");
    // Each pass replaces `w$` with a longer beginning of `t$`: 4,000 characters, then 8,000, up to
    // 32,000 on the eighth pass. From the ninth on the call asks for 36,000 or more, which is
    // longer than `t$`. The second assignment stores a short joined text, nine characters and then
    // `i%` more, so a small store is also tried while the room runs out.
    program.lines.insert(
        program.lines.end(),
        {u"i% << 0", u"w$ << \"\"", u"while‹1› (i%<12)", u"i%++",
         u"w$ << ƒ1£String.left(t$ æ,Ø i%*4000)ƒ1£",
         u"u$ << ƒ1£String.left(t$ æ,Ø 9)ƒ1£ & ƒ2£String.right(w$ æ,Ø i%)ƒ2£", u"loop‹1›"});
    auto difference = preparedDifference(program);
    // The program is not listed on a failure, unlike in the table's test, as its first line alone
    // holds more than 32,000 characters.
    EXPECT_FALSE(difference) << *difference;
}

// Loops that never end, of the kinds the prepared layer runs: each ends at its time limit and
// when the host interrupts it, with prepared execution on as with the text path alone.
const std::vector<std::vector<Text>> kEndlessLoops = {
    {u"i% << 0", u"while‹1› (1)", u"i%++", u"loop‹1›"},
    {u"i% << 0", u"while‹1› (i%>-1)", u"i% << i%+1", u"j% << i%|7", u"loop‹1›"},
    {u"t$ << \"x\"", u"while‹1› (ƒ1£String.length(t$)ƒ1£>0)", u"s$ << t$",
     u"n% << ƒ1£String.length(s$)ƒ1£", u"loop‹1›"},
};

// Runs every endless loop on both paths and expects the same message word for word, so a prepared
// loop has to look at the clock while it repeats and not only when it is entered.
TEST(PreparedLoops, EndAtTheirTimeLimit) {
    for (bool prepared : {true, false}) {
        for (const auto& loop : kEndlessLoops) {
            // A new engine for each loop, so variables, limits and anything prepared for an
            // earlier program cannot influence this one.
            EngineOnPlatform e;
            stateOf(e.engine).preparedExecution = prepared;
            // The step limit is left empty and only the time is set. The message checked below
            // must be the one about time, so no other limit may end the run before the 30 ms are
            // over.
            e.engine.setLimits({std::nullopt, std::chrono::milliseconds(30)});
            // The 30 ms appear in the message as 0.03 s, so the two have to be changed together.
            // The second line of a loop, its while line, tells in a failure report which loop it
            // was.
            EXPECT_EQ(execFailure(e.engine, loop), "time limit: the run took longer than 0.03 s")
                << "prepared " << prepared << ", " << toUtf8(loop[1]);
        }
    }
}

// The run goes on in a second thread while this one plays the host. It depends on the programs
// never ending by themselves: the waiting loop stops only when a run has taken the request.
TEST(PreparedLoops, EndWhenTheHostInterrupts) {
    for (bool prepared : {true, false}) {
        for (const auto& loop : kEndlessLoops) {
            EngineOnPlatform e;
            stateOf(e.engine).preparedExecution = prepared;
            std::string failure;
            // The thread works on `e`, `loop` and `failure` by reference. All three live until the
            // end of this pass, and the join below comes before that, so the thread never outlives
            // what it uses.
            std::thread run([&] { failure = execFailure(e.engine, loop); });
            // A run that has not started yet refuses the request; ask until it is taken.
            while (!e.engine.interrupt()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Needed before `failure` is read: the other thread writes it, and only the join
            // guarantees that the write is finished and visible here. A std::thread destroyed
            // without a join would also terminate the whole test program.
            run.join();
            EXPECT_EQ(failure, "interrupted") << "prepared " << prepared << ", " << toUtf8(loop[1]);
        }
    }
}

// The harness itself: a run records what the comparison needs to see.

TEST(PreparedDifferentialHarness, RecordsBoxesStoresFailureAndTrace) {
    // A comparison of two runs is worth no more than what each run records: anything the harness
    // failed to record would count as equal. This program therefore stores a variable, sets a
    // property and opens a box, and each must turn up in the observation.
    DifferentialProgram program;
    program.lines = {u"a% << 2", u"®1©p®1© << \"x\"", u"ƒ1£System.messagebox(\"hi\" æ,Ø \"T\")ƒ1£",
                     u"b% << \"no\""};
    RunObservation seen = observeRun(program, {true, true, std::nullopt, 1});
    ASSERT_FALSE(seen.events.empty());
    // The first argument of the call becomes the text of the box and the second its title. Both
    // are recorded without the quotes they have in the script.
    EXPECT_EQ(seen.events.front().text, u"hi");
    EXPECT_EQ(seen.events.front().title, u"T");
    ASSERT_FALSE(seen.variables.empty());
    // Entries are compared by name, kind and text together. The assignment of 2 leaves a value of
    // the text kind, so a prepared run that kept it as another kind would show up as a difference
    // even with the same digits.
    EXPECT_EQ(seen.variables.front(), (StoredEntry{u"a%", Value::Kind::text, u"2"}));
    // The property is recorded under its bare name, without the ®1© marks that enclose it in the
    // line.
    EXPECT_EQ(seen.properties.back().name, u"p");
    // A lower bound and not an exact count, because the trace holds stored values as well as the
    // start of lines.
    EXPECT_GE(seen.trace.size(), 4u);
    // A line is reported when it starts, before anything it stores, so the first event of a traced
    // run is the start of a line.
    EXPECT_TRUE(seen.trace.front().lineStarted);
}

// The loop would go on for ever, so the run can end only through the limit of 5 steps given in the
// setting. One pass takes three lines, which puts the stop early in the loop.
TEST(PreparedDifferentialHarness, StepLimitStopsTheRunAtItsLine) {
    DifferentialProgram program;
    program.lines = {u"i% << 0", u"while‹1› (1)", u"i%++", u"loop‹1›"};
    RunObservation seen = observeRun(program, {false, false, 5, 1});
    // The message is dereferenced on the next line, so the test has to end here if the run did not
    // fail.
    ASSERT_TRUE(seen.failure);
    // Looks for the phrase only, so the rest of the message may change without breaking this test.
    EXPECT_NE(seen.failure->find("step limit"), std::string::npos) << *seen.failure;
    EXPECT_GT(seen.failureLine, 0);
}

// With the observer toggled by boxes, it sees the lines between the first box and the second.
TEST(PreparedDifferentialHarness, BoxesAttachAndTakeAwayTheObserver) {
    DifferentialProgram program;
    program.lines = {u"a% << 1", u"ƒ1£System.messagebox(\"one\")ƒ1£", u"b% << 2",
                     u"ƒ1£System.messagebox(\"two\")ƒ1£", u"c% << 3"};
    RunSetting setting;
    setting.observerToggledByBoxes = true;
    std::vector<TraceEvent> expected{
        {true, 2, {}, u"b% << 2"}, {false, 0, u"b%", u"2"}, {true, 3, {}, program.lines[3]}};
    EXPECT_EQ(observeRun(program, setting).trace, expected);
}

TEST(PreparedDifferentialHarness, TellsAFirstDifference) {
    DifferentialProgram one;
    one.lines = {u"a% << 1"};
    DifferentialProgram other;
    other.lines = {u"a% << 2"};
    // Both programs run under the same default setting. The words "prepared" and "text path" in
    // the result come from the order of the arguments alone, so callers have to pass the prepared
    // observation first.
    auto difference = firstDifference(observeRun(one, {}), observeRun(other, {}));
    ASSERT_TRUE(difference);
    // Fixes the wording for a variable: its position counted from 1, then its name, kind and text
    // on each side.
    EXPECT_EQ(*difference, "variable #1: prepared a% = text \"1\"; text path a% = text \"2\"");
    // Two separate runs of one program must compare as equal. If an observation held something
    // that changes from run to run, such as a time or an address, every comparison above would
    // report a false difference.
    EXPECT_FALSE(firstDifference(observeRun(one, {}), observeRun(one, {})));
}

}  // namespace
}  // namespace tandrel::testing
