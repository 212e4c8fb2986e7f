// Plans of whole-number expressions against Eval2 of the same expressions, on random cases.
#include "eval/numeric_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "core/state.h"
#include "core/text_ops.h"
#include "recording_platform.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

std::optional<Text> textOf(const std::optional<ProgramResult>& result) {
    if (!result) return std::nullopt;
    return FormulaProgram::textOf(*result);
}

class NumericPlans : public ::testing::Test {
protected:
    // What Eval2 gives, or nothing when it fails; whether it showed a box.
    std::optional<Text> textPath(const Text& expression, bool& boxed) {
        platform.events.clear();
        std::optional<Text> result;
        try {
            result = engine.Eval2(expression).textForm();
        } catch (const Failure&) {
        }
        boxed = !platform.events.empty();
        return result;
    }

    // Compares the plan with Eval2: where the plan gives a value, Eval2 gives the same one
    // without a box or a failure. Returns whether the plan gave one.
    bool compare(const Text& expression) {
        auto plan = NumericPlan::of(expression);
        if (!plan) return false;
        auto planned = textOf(plan->run(*stateOf(engine).varTable));
        bool boxed = false;
        auto expected = textPath(expression, boxed);
        if (!planned) return false;
        EXPECT_FALSE(boxed) << toUtf8(expression);
        EXPECT_EQ(planned, expected) << toUtf8(expression);
        // A second pass runs the compiled formulas.
        EXPECT_EQ(textOf(plan->run(*stateOf(engine).varTable)), planned) << toUtf8(expression);
        return true;
    }

    // The executor's truthOf of Eval2's value; empty where either fails.
    std::optional<bool> truthOnTextPath(const Text& condition) {
        try {
            Value value = engine.Eval2(condition);
            return value.isNumber() ? value.numberValue() != 0
                                    : readTruthValue(value.textForm(), platform.format);
        } catch (const Failure&) {
            return std::nullopt;
        }
    }
    testing::RecordingPlatform platform;
    MainT engine{platform};
};

TEST_F(NumericPlans, GiveWhatTheTextPathGives) {
    struct Case {
        const char16_t* expression;
        const char16_t* value;
    };
    engine.add_var(u"i%", u"5");
    engine.add_var(u"n%", u"-3");
    engine.add_var(u"z%", u"0");
    const Case cases[] = {
        {u"(i%<1000000)", u"-1"},  {u"i%+1", u"6"},          {u"i%++", u"6"},
        {u"-i%", u"-5"},           {u"-z%", u"-0"},          {u"5-(n%)", u"8"},
        {u"(i%|3)==2", u"-1"},     {u"2*(3+(i%-1))", u"14"}, {u"(n%)*(n%)", u"9"},
        {u"(i%) 7", u"5"},         {u"==i%", u"="},          {u"8/2*2", u"2"},
        {u"i%+(0-(n%))*2", u"11"}, {u"(0-0)", u"0"},         {u"i%*(i%-1)-i%", u"15"},
    };
    for (const Case& c : cases) {
        auto plan = NumericPlan::of(c.expression);
        ASSERT_TRUE(plan) << toUtf8(c.expression);
        EXPECT_EQ(textOf(plan->run(*stateOf(engine).varTable)), Text(c.value))
            << toUtf8(c.expression);
        EXPECT_TRUE(compare(c.expression)) << toUtf8(c.expression);
    }
}

TEST_F(NumericPlans, LeaveOtherExpressionsAndPassesToTheTextPath) {
    engine.add_var(u"i%", u"5");
    engine.add_var(u"n%", u"-3");
    engine.add_var(u"h%", u"2.5");
    engine.add_var(u"t$", u"\"x\"");
    // Not planned: literals, "&", commas, keywords, calls, variables running into digits.
    for (const char16_t* expression :
         {u"\"a\"", u"i% & 1", u"1,5+i%", u"not i%", u"true", u"i%5", u"i%(1)", u"(1)i%", u"i% n%",
          u"\u01921\u00a3String.length(\"a\")\u01921\u00a3"})
        EXPECT_FALSE(NumericPlan::of(expression)) << toUtf8(expression);
    // Planned, but this pass is the text path's: a missing variable, a value not a whole
    // number in the number form, "--" made with a negative value, a fraction, a failure.
    for (const char16_t* expression : {u"q%+1", u"h%+1", u"t$", u"i%-n%", u"n%*2-n%", u"i%/2",
                                       u"1/(i%-5)", u"(2)(3)", u"i%^40"}) {
        auto plan = NumericPlan::of(expression);
        ASSERT_TRUE(plan) << toUtf8(expression);
        EXPECT_FALSE(plan->run(*stateOf(engine).varTable)) << toUtf8(expression);
    }
    EXPECT_TRUE(platform.events.empty());
}

// A formula runs its traced steps while they work on at most kMostTracedNumbers numbers (its
// tokens, its results and a 0), and its sweeps past that; both give EvalEQ's value.
TEST_F(NumericPlans, TracedFormulasUpToTheirLimit) {
    auto ones = [](int count) {
        Text formula = u"1";
        for (int k = 1; k < count; ++k) formula += u"+1";
        return formula;
    };
    struct Case {
        Text formula;
        bool traced;
    };
    static_assert(FormulaProgram::kMostTracedNumbers == 64);
    const Text huge = u"1" + Text(400, u'0');
    const Case cases[] = {
        {ones(21) + u"!", true},                         // 42 tokens, 21 results and the 0
        {ones(22), false},                               // 43 tokens, 21 results and the 0
        {u"2*3-1<5", true},      {huge + u"+1", false},  // a fixed operand beyond the double range
        {u"2+", true},  // fails whatever the numbers: traced as no result
    };
    for (const Case& c : cases) {
        auto program = FormulaProgram::compile(c.formula, {});
        ASSERT_TRUE(program) << toUtf8(c.formula);
        EXPECT_EQ(program->traced(), c.traced) << toUtf8(c.formula);
        bool boxed = false;
        std::optional<Text> expected = textPath(c.formula, boxed);
        std::optional<Text> given = textOf(program->run({}));
        if (given) {
            EXPECT_EQ(given, expected) << toUtf8(c.formula);
        }
        EXPECT_EQ(!given, boxed || !expected) << toUtf8(c.formula);
    }
}

// The groups' steps are joined while they work on at most kMostJoinedNumbers numbers: the 0
// (which operators read as), the variables, the other fixed numbers and the results; past that
// the groups run one by one.
// Either way a pass gives Eval2's value.
TEST_F(NumericPlans, JoinedStepsUpToTheirLimit) {
    engine.add_var(u"a%", u"5");
    auto nested = [](int groups) {  // each group adds one fixed number and one result
        Text expression = Text(static_cast<std::size_t>(groups), u'(') + u"a%";
        for (int g = 0; g < groups; ++g) expression += u"+1)";
        return expression;
    };
    static_assert(NumericPlan::kMostJoinedNumbers == 256);
    const std::pair<int, bool> cases[] = {{127, true}, {128, false}, {1, true}};
    for (auto [groups, joined] : cases) {
        Text expression = nested(groups);
        auto plan = NumericPlan::of(expression);
        ASSERT_TRUE(plan) << groups;
        EXPECT_TRUE(compare(expression)) << groups;
        EXPECT_EQ(textOf(plan->run(*stateOf(engine).varTable)),
                  Text(fromUtf8(std::to_string(5 + groups))));
        EXPECT_EQ(plan->joined(), joined) << groups;
        EXPECT_EQ(textOf(plan->run(*stateOf(engine).varTable)),
                  Text(fromUtf8(std::to_string(5 + groups))));
    }
}

// A covered pass joins the steps, or tries to, at most kMostJoinings times: a plan whose steps
// cannot be joined (a "-" joined to a variable) stops trying, one that joined needs no more.
// The sign of a value never changes the steps of a formula the plan covers (its "-" joins its
// digits wherever a plan allows a variable), so joined steps are never made again.
TEST_F(NumericPlans, JoinAtMostTheirLimitOfTimes) {
    struct Case {
        const char16_t* expression;
        int passes;  // each covered; the values change their signs when `signs` is set
        bool signs;
        int joinings;
        bool joined;
    };
    static_assert(NumericPlan::kMostJoinings == 8);
    const Case cases[] = {
        {u"-a%+1", 8, false, 8, false},
        {u"-a%+1", 9, false, 8, false},
        {u"a%+1", 9, false, 1, true},
        {u"(a%*b%)+1", 9, true, 1, true},
    };
    for (const Case& c : cases) {
        auto plan = NumericPlan::of(c.expression);
        ASSERT_TRUE(plan) << toUtf8(c.expression);
        for (int pass = 1; pass <= c.passes; ++pass) {
            engine.add_var(u"a%", decimalText(c.signs && pass % 2 ? -pass : pass));
            engine.add_var(u"b%", decimalText(c.signs && pass % 3 ? -pass : pass));
            bool boxed = false;
            EXPECT_EQ(textOf(plan->run(*stateOf(engine).varTable)), textPath(c.expression, boxed))
                << toUtf8(c.expression) << " pass " << pass;
        }
        EXPECT_EQ(plan->joinings(), c.joinings) << toUtf8(c.expression);
        EXPECT_EQ(plan->joined(), c.joined) << toUtf8(c.expression);
    }
}

// Each operator on the values at the edges of what its steps compute directly (32-bit operands,
// 10^15, a divisor of 0, -0, fixed fractions that the operator's own rounding takes): the
// first pass runs the formulas group by group, the second the joined steps, after a pass of
// other values of the same signs. `value` is what Eval2 gives ("" where it fails with its
// box); `covered`, whether the plan gives it rather than leaving the pass to Eval2.
TEST_F(NumericPlans, OperatorsAtTheirEdges) {
    struct Case {
        const char16_t* expression;
        const char16_t* a;
        const char16_t* b;
        const char16_t* value;
        bool covered;
    };
    const Case cases[] = {
        {u"(a%*b%)", u"-5", u"0", u"0", true},  // -0 is written 0
        {u"(a%*b%)", u"31622777", u"31622777", u"1.00000002519173", false},
        {u"(a%*b%)", u"999999", u"1000000000", u"999999000000000", true},
        {u"(a%+b%)", u"999999999999999", u"1", u"1", false},  // the line reads "1E+15"
        {u"(a%-b%)", u"-999999999999999", u"0", u"-999999999999999", true},
        {u"(b%/a%)", u"-4", u"0", u"0", true},  // 0 / -4 is -0
        {u"(a%/b%)", u"7", u"0", u"", false},   // division by zero
        {u"(a%/b%)", u"12", u"4", u"3", true},
        {u"(a%/b%)", u"7", u"2", u"3.5", false},
        {u"(a%|b%)", u"-7", u"3", u"-1", true},  // the sign of the left operand
        {u"(a%|b%)", u"7", u"0", u"", false},
        {u"(a%|b%)", u"2147483647", u"-2147483648", u"2147483647", true},
        {u"(a%|b%)", u"2147483648", u"5", u"", false},     // past the 32-bit range
        {u"(a%|2.5)", u"7", u"0", u"1", true},             // 2.5 is taken as 2
        {u"(a%|3.5)", u"7", u"0", u"3", true},             // 3.5 is taken as 4
        {u"(a%\\b%)", u"-7", u"2", u"-3", true},           // truncated toward zero
        {u"(a%\\b%)", u"-2147483648", u"-1", u"", false},  // 2^31 overflows
        {u"(a%\\b%)", u"-2147483648", u"1", u"-2147483648", true},
        {u"(a%\\b%)", u"5", u"0", u"", false},
        {u"(a%*1.5)", u"4", u"0", u"6", true},  // a fixed fraction, a whole result
        {u"(a%*1.5)", u"3", u"0", u"4.5", false},
        {u"(a%+0.5+0.5)", u"3", u"0", u"4", false},      // 3.5 on the way is not followed
        {u"(a%|-1)", u"-2147483648", u"0", u"0", true},  // fixed divisors
        {u"(a%\\-1)", u"-2147483648", u"0", u"", false},
        {u"(a%\\-1)", u"-2147483647", u"0", u"2147483647", true},
        {u"(a%\\0)", u"5", u"0", u"", false},
        {u"(a%|0)", u"5", u"0", u"", false},
        {u"(a%|2147483647)", u"-2147483648", u"0", u"-1", true},
        {u"(a%\\-2147483648)", u"-2147483648", u"0", u"1", true},
        {u"(a%|3)", u"2147483648", u"0", u"", false},
        {u"(a%\\3)", u"-2147483649", u"0", u"", false},
        {u"(a%<b%)", u"-3", u"2", u"-1", true},
        {u"(a%>=b%)", u"-3", u"2", u"0", true},
        {u"(a%==b%)", u"999999999999999", u"999999999999999", u"-1", true},
        {u"(a%!=b%)", u"0", u"0", u"0", true},
        {u"(a%<=b%)", u"0", u"0", u"-1", true},
        {u"(a%>b%)", u"1", u"0", u"-1", true},
        {u"(a%^b%)", u"2", u"10", u"1024", true},
        {u"(a%^b%)", u"2", u"-1", u".5", false},
        {u"(a%!)", u"5", u"0", u"120", true},
        {u"(a%!)", u"0", u"0", u"", false},  // the factorial of a number below 1
        {u"(a%!)", u"18", u"0", u"6.402373705728", false},
    };
    auto sameSign = [](const char16_t* value) { return value[0] == u'-' ? u"-2" : u"2"; };
    for (const Case& c : cases) {
        std::string label = toUtf8(c.expression) + " a=" + toUtf8(c.a) + " b=" + toUtf8(c.b);
        engine.add_var(u"a%", c.a);
        engine.add_var(u"b%", c.b);
        bool boxed = false;
        std::optional<Text> expected = textPath(c.expression, boxed);
        EXPECT_EQ(boxed, !*c.value) << label;
        if (!boxed) {
            EXPECT_EQ(expected, Text(c.value)) << label;
        }
        // Group by group, then joined after a covered pass of the same signs.
        for (bool joined : {false, true}) {
            auto plan = NumericPlan::of(c.expression);
            ASSERT_TRUE(plan) << label;
            if (joined) {
                engine.add_var(u"a%", sameSign(c.a));
                engine.add_var(u"b%", sameSign(c.b));
                if (plan->run(*stateOf(engine).varTable)) {
                    EXPECT_TRUE(plan->joined()) << label;
                }
                engine.add_var(u"a%", c.a);
                engine.add_var(u"b%", c.b);
            }
            std::optional<Text> planned = textOf(plan->run(*stateOf(engine).varTable));
            EXPECT_EQ(planned, c.covered ? expected : std::nullopt)
                << label << (joined ? " joined" : " by groups");
        }
    }
}

// Random expressions over variables of random whole numbers, numbers, operators, parentheses
// and spaces.
class RandomPlans : public NumericPlans {
protected:
    void storeRandomValues() {
        stateOf(engine).varTable->reset();
        writeRandomValues();
    }
    // Writes the variables over the ones stored; with `shuffled`, into an emptied store in a
    // random order, so that their positions change.
    void writeRandomValues(bool shuffled = false) {
        std::u16string_view names[] = {u"a%", u"b%", u"c%", u"d"};
        if (shuffled) {
            stateOf(engine).varTable->reset();
            std::shuffle(std::begin(names), std::end(names), random);
        }
        for (std::u16string_view name : names) {
            // Mostly small numbers, some near the 32-bit and the 15-digit limits.
            const long long scales[] = {20, 20, 20, 2147483648LL, 999999999999999LL};
            long long scale = scales[random() % std::size(scales)];
            long long value = std::uniform_int_distribution<long long>(-scale, scale)(random);
            engine.add_var(Text(name), fromUtf8(std::to_string(value)));
        }
    }
    Text randomExpression() {
        const std::u16string_view pieces[] = {u"a%", u"b%", u"c%", u"d", u"0", u"1",  u"7", u"12",
                                              u"-",  u"-",  u"+",  u"*", u"/", u"\\", u"|", u"^",
                                              u"!",  u"==", u"!=", u"<", u">", u"<=", u"=", u"++",
                                              u"--", u"(",  u"(",  u")", u")", u" ",  u"."};
        Text expression;
        std::size_t length = 1 + random() % 9;
        for (std::size_t k = 0; k < length; ++k) expression += pieces[random() % std::size(pieces)];
        return expression;
    }
    // A condition of one or two operators before a comparison, or of none.
    Text randomCondition() {
        const std::u16string_view operands[] = {u"a%", u"b%", u"c%", u"d",  u"0",
                                                u"1",  u"3",  u"-1", u"12", u"2147483647"};
        const std::u16string_view operators[] = {u" + ", u" - ",  u" * ", u" / ",
                                                 u" | ", u" \\ ", u"-",   u"^"};
        const std::u16string_view comparisons[] = {u" < ",  u" > ",  u" <= ", u" >= ",
                                                   u" == ", u" != ", u""};
        auto operand = [&] { return operands[random() % std::size(operands)]; };
        Text condition = u"(";
        condition += operand();
        for (std::size_t k = random() % 3; k > 0; --k) {
            condition += operators[random() % std::size(operators)];
            condition += operand();
        }
        std::u16string_view comparison = comparisons[random() % std::size(comparisons)];
        if (!comparison.empty()) {
            condition += comparison;
            condition += operand();
        }
        return condition + u")";
    }
    std::mt19937 random{20261223};
};

TEST_F(RandomPlans, AgreeWithTheTextPath) {
    int planned = 0;
    for (int round = 0; round < 40000; ++round) {
        storeRandomValues();
        if (compare(randomExpression())) ++planned;
    }
    EXPECT_GT(planned, 4000);  // the comparison reached the compiled path often enough
}

// One plan over passes whose values change, their signs too: the steps joined on one pass
// give the text path's value on the next ones, or leave them to the formulas of their signs.
TEST_F(RandomPlans, AgreeWithTheTextPathPassAfterPass) {
    int covered = 0;
    for (int round = 0; round < 20000; ++round) {
        Text expression = randomExpression();
        auto plan = NumericPlan::of(expression);
        if (!plan) continue;
        for (int pass = 0; pass < 6; ++pass) {
            storeRandomValues();
            auto planned = textOf(plan->run(*stateOf(engine).varTable));
            if (!planned) continue;
            bool boxed = false;
            EXPECT_EQ(planned, textPath(expression, boxed)) << toUtf8(expression);
            EXPECT_FALSE(boxed) << toUtf8(expression);
            ++covered;
        }
    }
    EXPECT_GT(covered, 12000);
}

// A condition's joined steps are held as a short condition while it has at most
// kMostVariables variables, kMostSteps steps before its last comparison and kMostNumbers
// numbers, and give the text path's truth either way.
TEST_F(NumericPlans, ShortConditionsUpToTheirLimits) {
    struct Case {
        const char16_t* condition;
        bool short_;
    };
    // A condition whose joined numbers are 0, the variable, `fixed` - 1 fixed numbers after
    // "0" (which is number 0) and the comparison's result.
    auto numbers = [](int fixed) {
        Text condition = u"(a% < 0";
        for (int k = 1; k < fixed; ++k) condition += u" " + decimalText(k);
        return condition + u")";
    };
    static_assert(NumericPlan::kMostShortVariables == 4 && NumericPlan::kMostShortSteps == 4 &&
                  NumericPlan::kMostShortNumbers == 16);
    const Text numbersAtTheLimit = numbers(14);
    const Text numbersPastTheLimit = numbers(15);
    const Case cases[] = {
        {u"(a% + b% + c% + d% < 9)", true},   {u"(a% + b% + c% + d% + e% < 9)", false},
        {u"(a% + 1 + 2 + 3 + 4 < 9)", true},  {u"(a% + 1 + 2 + 3 + 4 + 5 < 9)", false},
        {u"(a% + 1 + 2 + 3 + 4)", true},  // compared with 0
        {u"(a% + 1 + 2 + 3 + 4 + 5)", false}, {numbersAtTheLimit.c_str(), true},
        {numbersPastTheLimit.c_str(), false},
    };
    for (const char16_t* name : {u"a%", u"b%", u"c%", u"d%", u"e%"}) engine.add_var(name, u"1");
    for (const Case& c : cases) {
        auto plan = NumericPlan::of(c.condition);
        ASSERT_TRUE(plan) << toUtf8(c.condition);
        const NamedStore& store = *stateOf(engine).varTable;
        for (const char16_t* value : {u"-5", u"-4", u"0", u"7"}) {
            engine.add_var(u"a%", value);
            std::optional<bool> expected = truthOnTextPath(c.condition);
            ASSERT_TRUE(expected) << toUtf8(c.condition);
            ConditionTruth truth = plan->shortTruth(store);
            if (truth == ConditionTruth::notCovered) {
                auto result = plan->run(store);
                ASSERT_TRUE(result) << toUtf8(c.condition) << " a=" << toUtf8(value);
                truth = result->value != 0 ? ConditionTruth::holds : ConditionTruth::fails;
            }
            EXPECT_EQ(truth, *expected ? ConditionTruth::holds : ConditionTruth::fails)
                << toUtf8(c.condition) << " a=" << toUtf8(value);
        }
        EXPECT_EQ(plan->hasShortCondition(), c.short_) << toUtf8(c.condition);
    }
}

// Conditions pass after pass, their values and the variables' positions changing: where the
// plan gives a truth, it is the executor's reading of Eval2's value.
TEST_F(RandomPlans, GiveTheTruthOfTheTextPathPassAfterPass) {
    int covered = 0;
    for (int round = 0; round < 20000; ++round) {
        Text condition = round % 2 == 0 ? randomCondition() : u"(" + randomExpression() + u")";
        PlannedExpression planned;
        for (int pass = 0; pass < 8; ++pass) {
            writeRandomValues(pass % 3 == 0);
            std::optional<ConditionTruth> truth;
            try {
                truth = planned.truth(condition, *stateOf(engine).varTable, platform.format);
            } catch (const Failure&) {
            }
            if (truth == ConditionTruth::notCovered) continue;
            std::optional<bool> expected = truthOnTextPath(condition);
            ASSERT_TRUE(expected && truth) << toUtf8(condition);
            EXPECT_EQ(*truth, *expected ? ConditionTruth::holds : ConditionTruth::fails)
                << toUtf8(condition) << " pass " << pass;
            ++covered;
        }
    }
    EXPECT_GT(covered, 30000);
}

// A plan that misses more often than it covers is given up after its misses; one that covers
// most passes is kept. Where it gives a value, the value is Eval2's.
TEST_F(NumericPlans, AreGivenUpWhenTheyMissAgainAndAgain) {
    struct Case {
        const char16_t* expression;
        int coveredEvery;  // the passes whose value of a% the plan covers: every n-th
        bool kept;
    };
    const Case cases[] = {
        {u"a%/3", 3, false},   // a whole quotient on one pass in three
        {u"a%*2+1", 1, true},  // every pass
        {u"a%/2", 2, true},    // as many hits as misses
        {u"a%+1", 0, false},   // a% never holds a whole number
    };
    for (const Case& c : cases) {
        // As a value, and in parentheses as a block's condition, whose truth counts its passes
        // as `run` does.
        PlannedExpression planned;
        PlannedExpression condition;
        const Text conditionText = u"(" + Text(c.expression) + u")";
        for (int pass = 1; pass <= 200; ++pass) {
            Text value = c.coveredEvery == 0 ? u"2.5" : decimalText(pass);
            engine.add_var(u"a%", value);
            auto result = planned.run(c.expression, *stateOf(engine).varTable);
            if (result) {
                bool boxed = false;
                EXPECT_EQ(FormulaProgram::textOf(*result), textPath(c.expression, boxed));
            }
            ConditionTruth truth =
                condition.truth(conditionText, *stateOf(engine).varTable, platform.format);
            if (truth != ConditionTruth::notCovered) {
                EXPECT_EQ(truth, truthOnTextPath(conditionText) == true ? ConditionTruth::holds
                                                                        : ConditionTruth::fails)
                    << toUtf8(conditionText) << " pass " << pass;
            }
        }
        EXPECT_EQ(planned.planned(), c.kept) << toUtf8(c.expression);
        EXPECT_EQ(condition.planned(), c.kept) << toUtf8(conditionText);
    }
}

// The truth of a block's condition, pass after pass, against the executor's reading of Eval2's
// value (a number not 0, or a text in the user's format): `truth` gives it on every pass the
// plan covers, the fixed texts included, and the same failure where the text is no truth value.
// `a` and `b` are each condition's values on every pass; `covered`, whether the plan covers
// them (from the second pass on, which makes the plan).
TEST_F(NumericPlans, GiveTheTruthOfConditions) {
    struct Case {
        const char16_t* condition;
        const char16_t* a;
        const char16_t* b;
        bool covered;
    };
    const Case cases[] = {
        {u"(a% < b%)", u"299999", u"300000", true},
        {u"(a% < b%)", u"300000", u"300000", true},
        {u"(a% < b%)", u"300001", u"300000", true},
        {u"(a% <= b%)", u"-1", u"-1", true},
        {u"(a% > b%)", u"-1", u"-2", true},
        {u"(a% >= b%)", u"0", u"1", true},
        {u"(a% == b%)", u"999999999999999", u"999999999999999", true},
        {u"(a% != b%)", u"-5", u"-5", true},
        {u"(a% | 3 == 0)", u"6", u"0", true},
        {u"(a% | 3 == 0)", u"-7", u"0", true},
        {u"(a% | 3 == 0)", u"2147483648", u"0", false},  // past the 32-bit range
        {u"(a% \\ b% == -1)", u"-2147483648", u"2147483647", true},
        {u"(a% \\ b%)", u"-2147483648", u"-1", false},    // the quotient overflows
        {u"(a% - b%)", u"5", u"5", true},                 // 0 is false
        {u"(a% - b%)", u"5", u"6", true},                 // -1, any number but 0, is true
        {u"(a% * b%)", u"-5", u"0", true},                // -0 is false
        {u"(a% + b%)", u"999999999999999", u"1", false},  // 1E+15 is the text path's
        {u"(a% / b%)", u"7", u"2", false},                // 3.5 too
        {u"(a% / b%)", u"7", u"0", false},                // division by zero fails there
        {u"(a%)", u"7", u"0", true},
        {u"(-a%)", u"0", u"0", false},  // "-0" as the group's text is the text path's
        {u"(007)", u"0", u"0", false},  // so is a fixed text in parentheses
        // A condition without parentheses (a compiled line may hold one) can give a fixed
        // text, which is read as a number in the user's format, or as "true" or "false".
        {u"a% < b%", u"1", u"2", true},
        {u"-a%", u"0", u"0", true},
        {u"007", u"0", u"0", true},
        {u"1.50", u"0", u"0", true},
        {u"0.00", u"0", u"0", true},
        {u"==a%", u"1", u"0", true},  // "=" is no truth value: it fails
    };
    const NumberFormat formats[] = {NumberFormat{}, NumberFormat{u',', u'.', true}};
    for (const NumberFormat& format : formats) {
        platform.format = format;
        for (const Case& c : cases) {
            std::string label = toUtf8(c.condition) + " a=" + toUtf8(c.a) + " b=" + toUtf8(c.b) +
                                " separator " + std::to_string(int(format.decimalSeparator));
            engine.add_var(u"a%", c.a);
            engine.add_var(u"b%", c.b);
            // The executor's truthOf of Eval2's value; empty where either fails.
            std::optional<bool> expected;
            try {
                Value value = engine.Eval2(c.condition);
                expected = value.isNumber() ? value.numberValue() != 0
                                            : readTruthValue(value.textForm(), format);
            } catch (const Failure&) {
            }
            PlannedExpression planned;
            for (int pass = 1; pass <= 4; ++pass) {
                std::optional<ConditionTruth> truth;
                try {
                    truth = planned.truth(c.condition, *stateOf(engine).varTable, format);
                } catch (const Failure&) {
                }
                if (truth == ConditionTruth::notCovered) {
                    EXPECT_TRUE(pass == 1 || !c.covered) << label << " pass " << pass;
                    continue;
                }
                EXPECT_TRUE(c.covered && pass > 1) << label << " pass " << pass;
                if (!expected) {
                    EXPECT_FALSE(truth) << label << " pass " << pass;
                } else {
                    EXPECT_EQ(truth, *expected ? ConditionTruth::holds : ConditionTruth::fails)
                        << label << " pass " << pass;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tandrel
