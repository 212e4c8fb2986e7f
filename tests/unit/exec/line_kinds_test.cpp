// Line recognition: assignment sides, step operators, exit and block lines, property targets.
#include "exec/line_kinds.h"

#include <gtest/gtest.h>

#include "tandrel/failure.h"

namespace tandrel::exec {
namespace {

TEST(LineKinds, AssignmentSidesAreTrimmedOfSpacesOnly) {
    auto a = splitAssignment(u"  x$  <<  \"a\" & \"b\"  ", kTextAssignOperator);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->target, u"x$");
    EXPECT_EQ(a->expression, u"\"a\" & \"b\"");
    // Tabs are not trimmed, so they stay part of both the target and the expression.
    auto t = splitAssignment(u"x%\t~\t1", kAssignOperator);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->target, u"x%\t");
    EXPECT_EQ(t->expression, u"\t1");
    // The only `~` here stands inside the quoted text, so the line is no `~` assignment.
    EXPECT_FALSE(splitAssignment(u"x$ << \"a~\"", kAssignOperator));
}

TEST(LineKinds, StepOperators) {
    struct Case {
        const char16_t* line;
        // Empty when the line is no step at all, as when the operators occur only inside quotes.
        // storeUnchanged is different: the line counts as a step, but no operator stands at the
        // computed position.
        std::optional<StepAction> action;
    };
    // The position read is the sum of the 1-based positions of `++` and `--`, an absent one adding
    // 0. For `i%++` that is 3 + 0, where `++` stands.
    const Case cases[] = {
        {u"i%++", StepAction::increment},
        {u"i%--", StepAction::decrement},
        {u"x$ << \"C++\"", std::nullopt},
        {u"x$ << \"--\" & \"++\"", std::nullopt},
        // Both occur: positions 1 and 3 give 3, where the later operator stands.
        {u"--++", StepAction::increment},
        {u"++--", StepAction::decrement},
        // Positions 2 and 5 give 7: "x" and "y" are no operator.
        {u"a--b++xy", StepAction::storeUnchanged},
        // Positions 2 and 4 give 6, past the end of the line.
        {u"a--++", StepAction::storeUnchanged},
    };
    for (const Case& c : cases) EXPECT_EQ(stepAction(c.line), c.action) << toUtf8(c.line);
    EXPECT_EQ(stepVariable(u"total%++"), u"total%");
    // The name is what remains without the two operator characters, so a line shorter than that
    // gives an empty name.
    EXPECT_EQ(stepVariable(u"+"), u"");
}

TEST(LineKinds, ExitStandsAloneAsAWord) {
    // A letter, digit, underscore or type sign right after `exit` makes it part of a longer name,
    // so `exit%++` remains a step on a variable. A space, a parenthesis or `é` ends the word. Case
    // matters, and the word must start the line.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"exit", true},
        {u"exit ", true},
        {u"exit(", true},
        {u"exit << 1", true},
        {u"exitCount% << 1", false},
        {u"exit_x$ << \"a\"", false},
        {u"exit%++", false},
        {u"exit2", false},
        {u"exit$", false},
        {u"exit@", false},
        {u"exi", false},
        {u"Exit", false},
        {u" exit", false},
        {u"exit\u00E9", true},
    };
    for (auto [line, exit] : cases) EXPECT_EQ(isExitLine(line), exit) << toUtf8(line);
}

TEST(LineKinds, BlockHeadersAndEnds) {
    BlockHeader h = readBlockHeader(u"if\u203912\u203A   (x%==1)  ", kIfPrefix);
    EXPECT_EQ(h.numberText, u"12");
    EXPECT_EQ(h.condition, u"(x%==1)");
    // A missing number is no failure: the header hands back the text between the marks, even when
    // empty. Only a missing closing mark throws.
    h = readBlockHeader(u"while\u2039\u203A", kWhilePrefix);
    EXPECT_EQ(h.numberText, u"");
    EXPECT_EQ(h.condition, u"");
    EXPECT_THROW(readBlockHeader(u"if\u20391 (x%)", kIfPrefix), Failure);
}

TEST(LineKinds, PropertyNames) {
    EXPECT_EQ(propertyName(u"\u00AE3\u00A9Form.\u00A21\u00A4.caption\u00AE3\u00A9"),
              u"Form.\u00A21\u00A4.caption");
    // The first line lacks the mark that ends the opening number, the second the whole closing
    // marker; both must throw.
    EXPECT_THROW(propertyName(u"\u00AE3 caption"), Failure);
    EXPECT_THROW(propertyName(u"\u00AE3\u00A9caption"), Failure);
}

}  // namespace
}  // namespace tandrel::exec
