// Loops whose block conditions take every form a condition's plan gives a truth for, run with
// prepared execution on and with the text path alone: the same passes, values and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prepared_differential.h"

namespace tandrel::testing {
namespace {

struct ConditionCase {
    const char* name;
    const char16_t* start;      // the counter's first value
    const char16_t* condition;  // the if line's condition, as the compiled line holds it
};

// A loop of twelve passes that steps the counter i% down by one and counts the passes in
// which the condition holds, with j%, k%, m% and n% at fixed values.
DifferentialProgram loopOver(const ConditionCase& c, NumberFormat format) {
    DifferentialProgram program;
    program.lines = {u"i% << " + Text(c.start),
                     u"j% << 3",
                     u"k% << -2",
                     u"m% << 5",
                     u"n% << 0",
                     u"c% << 0",
                     u"while‹1› (c%<12)",
                     u"c%++",
                     u"i%--",
                     u"if‹2› " + Text(c.condition),
                     u"n%++",
                     u"endif‹2›",
                     u"loop‹1›"};
    program.format = format;
    return program;
}

TEST(ConditionTruthPrograms, AgreeWithTheTextPath) {
    const ConditionCase cases[] = {
        {"comparison_crossing_its_bound", u"6", u"(i%<0)"},
        {"each_comparison_at_its_bound", u"6", u"(i%<=0)"},
        {"equal_at_zero", u"6", u"(i%==0)"},
        {"remainder_by_a_fixed_divisor", u"6", u"(i% | 3 == 0)"},
        {"remainder_by_minus_one", u"6", u"(i% | -1 == 0)"},
        {"remainder_by_zero_fails", u"6", u"(i% | 0 == 0)"},
        {"quotient_by_a_fixed_divisor", u"6", u"(i% \\ -2 > 0)"},
        {"quotient_by_minus_one_overflows", u"-2147483642", u"(i% \\ -1 > 0)"},
        {"remainder_past_32_bits", u"-2147483642", u"(i% | 7 == 0)"},
        {"arithmetic_as_the_truth", u"6", u"(i% - j%)"},
        {"a_product_as_the_truth", u"6", u"(i% * k%)"},
        {"minus_before_a_variable", u"6", u"(j% - i% < 5)"},
        {"two_steps", u"6", u"(i% - j% + 1 < 0)"},
        {"four_variables", u"6", u"(i% + j% + k% + m% < 8)"},
        {"five_variables_past_the_short_form", u"6", u"(i% + j% + k% + m% + n% < 8)"},
        {"past_the_exact_limit", u"-999999999999994", u"(i% * 1 - j% < 0)"},
        {"a_fraction_on_the_way", u"6", u"(i% / 4 * 4 == i%)"},
        {"without_parentheses", u"6", u"i%<0"},
        {"a_fixed_text_without_parentheses", u"6", u"007"},
        {"a_fixed_fraction_without_parentheses", u"6", u"1.50"},
        {"no_truth_value_without_parentheses", u"6", u"==i%"},
    };
    for (const NumberFormat& format : {NumberFormat{}, NumberFormat{u',', u'.', true}}) {
        for (const ConditionCase& c : cases) {
            DifferentialProgram program = loopOver(c, format);
            auto difference = preparedDifference(program);
            EXPECT_FALSE(difference) << c.name << ": " << *difference << "\n"
                                     << describeProgram(program);
        }
    }
}

}  // namespace
}  // namespace tandrel::testing
