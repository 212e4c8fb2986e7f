// Block conditions holding library calls, read as truths straight from the calls' results:
// the same passes, boxes, failures and trace as the text path's truth of the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_ops.h"
#include "library_test_support.h"
#include "prepared_differential.h"
#include "tandrel/engine.h"

namespace tandrel::testing {
namespace {

struct ConditionProgram {
    const char* name;
    std::vector<Text> lines;
    NumberFormat format = {};
};

const Text kLength = marked(1, u"String.length(t$)");

/// A loop that grows t$ by a character a pass while `condition` holds, testing `test` in an if
/// block on every pass.
std::vector<Text> growingWhile(const Text& start, const Text& condition, const Text& test) {
    return {u"t$ << " + start,
            u"n% << 0",
            u"while\u20391\u203a (" + condition + u")",
            u"n% << n%+1",
            u"if\u20392\u203a (" + test + u")",
            u"m% << n%",
            u"endif\u20392\u203a",
            u"t$ << t$ & \"x\"",
            u"loop\u20391\u203a"};
}

std::vector<ConditionProgram> conditionPrograms() {
    return {
        {"formulas_of_calls", growingWhile(u"\"x\"", kLength + u"<6", kLength + u"-3")},
        {"lone_calls_that_give_whole_numbers", growingWhile(u"\"ab\"", kLength + u"<6", kLength)},
        {"lone_calls_that_give_nothing",
         growingWhile(u"\"x\"", kLength + u"<3", marked(1, u"String.length(\"\")"))},
        {"lone_calls_that_give_texts",
         growingWhile(u"\"x\"", kLength + u"<4",
                      marked(1, u"String.left(\"true\"" + kSep + u"4)"))},
        {"calls_that_give_fractions",
         growingWhile(u"\"x\"", kLength + u"<5", marked(2, u"Numeric.sqr(" + kLength + u")"))},
        {"minus_zero_and_numbers_past_the_exact_ones",
         growingWhile(u"\"x\"", kLength + u"<5",
                      u"-" + kLength + u"*0+" + kLength + u"*999999999999999")},
        {"boxes_in_conditions",
         growingWhile(u"\"x\"",
                      marked(1, u"System.messagebox(\"a\")") + u"=1 and " + kLength + u"<3",
                      marked(1, u"System.inputbox(\"q\")"))},
        // A block line that is a text assignment too: both have calls of their own.
        {"block_lines_that_assign_too",
         {u"t$ << \"abc\"", u"i% << 0", u"while\u20391\u203a (i%<3)", u"i%++",
          u"if\u20392\u203a (" + kLength + u"-i% << " +
              marked(1, u"String.left(t$" + kSep + u"2)") + u")",
          u"endif\u20392\u203a", u"loop\u20391\u203a"}},
        {"conditions_in_a_decimal_comma_format",
         growingWhile(u"\"x\"", kLength + u"<5", marked(1, u"Numeric.sqr(4)") + u"/2"),
         NumberFormat{u',', u'.', true}},
    };
}

void PrintTo(const ConditionProgram& program, std::ostream* out) { *out << program.name; }

class PreparedCallConditions : public ::testing::TestWithParam<ConditionProgram> {};

TEST_P(PreparedCallConditions, AgreeWithTheTextPath) {
    DifferentialProgram program;
    program.lines = GetParam().lines;
    program.format = GetParam().format;
    program.buttonAnswers = {1, 1, 2};
    program.inputAnswers = {u"-1", u"0", u"x", u"2,5"};
    auto difference = preparedDifference(program);
    EXPECT_FALSE(difference) << *difference << "\n" << describeProgram(program);
}

INSTANTIATE_TEST_SUITE_P(Programs, PreparedCallConditions, ::testing::ValuesIn(conditionPrograms()),
                         [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace tandrel::testing
