// Parenthesis resolution: depth markers, innermost first, shared groups and unbalanced lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula_cases.h"
#include "recording_platform.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using testing::expectFormulaBoxes;
using testing::kErrorValue;
using testing::repeated;

// A line, what Resolve gives, and the formulas whose error boxes appear, in order.
struct ResolveCase {
    Text line;
    Text result;
    std::vector<Text> boxes;
};

void expectResolved(const std::vector<ResolveCase>& cases) {
    for (const auto& c : cases) {
        testing::RecordingPlatform platform;
        MainT engine(platform);
        std::string context = "line '" + toUtf8(c.line) + "'";
        Text line = c.line;
        Value result = engine.Resolve(line);
        EXPECT_EQ(result.textForm(), c.result) << context;
        EXPECT_EQ(line, c.line) << context << ": the line must stay unchanged";
        expectFormulaBoxes(platform, c.boxes, context);
    }
}

// Resolve ends with a run-time failure, after the error boxes of the groups evaluated first.
void expectFailure(const Text& line, const std::vector<Text>& boxes = {}) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    Text copy = line;
    std::string context = "line '" + toUtf8(line.substr(0, 40)) + "'";
    EXPECT_THROW(engine.Resolve(copy), Failure) << context;
    expectFormulaBoxes(platform, boxes, context);
}

TEST(ParenthesisResolution, GroupsInnermostFirst) {
    expectResolved({
        {u"1+2", u"3", {}},  // no parentheses: the whole line once
        {u"(1+2)*(3+4)", u"21", {}},
        {u"2*(3+(4-1))", u"12", {}},
        {u"((2))", u"2", {}},
        {u"-(2+3)", u"-5", {}},
        {u"2*-(1+1)", u"-4", {}},
        {u"(8/2)*2", u"8", {}},      // a group overrides the sweep order
        {u"(2)(3)", u"23", {}},      // the two values stand side by side as one number
        {u"(1+2)*(1+2)", u"9", {}},  // one evaluation for both identical groups
        {u"(.5)*2", u"1", {}},
        {u"(0-3)*2", u"-6", {}},
        {u"(1<2) and (3<4)", u"-1", {}},
        {u"007", u"007", {}},
    });
}

TEST(ParenthesisResolution, ValuesArePutBackAsText) {
    expectResolved({
        {u"(10^20)*2", u"1", {}},  // "1E+20" is cut into "1", "E", "+", "20"
        {u"(1/3)*3", u".999999999999999", {}},
        {u"(2-5)*(0-1)", u"3", {}},
    });
}

TEST(ParenthesisResolution, FailedGroupsGoOnWithTheErrorValue) {
    expectResolved({
        {u"()", u"\"", {u""}},
        {u"(1/0)", u"\"", {u"1/0"}},
        {u"1+(1/0)", u"1", {u"1/0"}},
        {u"1/0", kErrorValue, {u"1/0"}},    // only the whole line gives the full error value
        {u"(1/0)+(1/0)", u"\"", {u"1/0"}},  // identical groups: one evaluation, one box
        {u"(5+)*(1/0)", u"\"", {u"5+", u"1/0"}},
        {u"", kErrorValue, {u""}},
    });
}

TEST(ParenthesisResolution, SurplusClosingParentheses) {
    expectResolved({
        {u"1)+(2", u"1+2", {}},            // the stretches "1" and "2" are evaluated on their own
        {u"1))+((2", u"1{-1}+{-1}2", {}},  // negative depths are never resolved
        {u"1)+(2)(3", u"1+23", {}},        // three depth-0 stretches, each on its own
    });
}

TEST(ParenthesisResolution, MissingClosingParenthesisIsARunTimeFailure) {
    for (const Text line : {u"(1+2", u"((1)", u"(", u"1)+2", u"2*(3+(4-1)"}) expectFailure(line);
    expectFailure(u"(()", {u""});  // the inner group is evaluated before the failure
    expectFailure(u"))", {u""});   // the surplus "{0}" pairs first, one "{0}" is left alone
}

// A line without parentheses goes to EvalEQ whole, unless a "{0}" of its own pairs with the
// markers around it; other braces and markers of other depths are plain characters.
TEST(ParenthesisResolution, LinesWithoutParentheses) {
    expectResolved({
        {u"2{0", u"2", {}},
        {u"0}2", u"0", {}},
        {u"3+{", u"3", {}},
        {u"}+3", u"3", {}},
        {u"{1}5", u"{", {}},
        {u"{-1}", u"{", {}},
        {u"1+{0}+2{0}3", u"\"#ERROR#\"+23", {u"1+"}},
        {u"{0}{0}", u"\"#ERROR#\"\"#ERROR#\"", {u""}},  // identical groups: one box
    });
    for (const Text line : {u"1{0}2", u"{{0}}"}) expectFailure(line);
    for (const Text line : {u"{0}", u"{0}}{0"}) expectFailure(line, {u""});
}

// A line with one pair of parentheses and no brace takes a short path; these are the lines
// where it and the marker walk could part: spaces and text around the group, a value longer
// than its group, a failing group, braces, and a ")" before the "(".
TEST(ParenthesisResolution, LinesWithOneGroup) {
    expectResolved({
        {u"(1+2)", u"3", {}},
        {u" (1+2) ", u"3", {}},
        {u"( 3 )", u"3", {}},
        {u"2*(3+4)-1", u"13", {}},
        {u"(2)3", u"23", {}},
        {u"(0-0.5)*2", u"-1", {}},
        {u"(9^99)+1", u"2.95126654306528", {}},  // "2.95126654306528E+94" is cut at its "E"
        {u"(5+)*2", u"\"", {u"5+"}},
        {u"-(1/0)", u"-\"", {u"1/0"}},
        {u"a(1)", kErrorValue, {u"a1"}},
        {u"(2){", u"2", {}},
        {u")(1", u"\"#ERROR#\"1", {u""}},
    });
    for (const Text line : {u"(2+3", u"1("}) expectFailure(line);
    // A "{1}" of the line's own pairs with the group's first marker around an empty group.
    for (const Text line : {u"({1})", u"{1}(2)"}) expectFailure(line, {u""});
}

// The short path is left to the marker walk for lines within 32 characters of the limit, as
// the value may be longer than its group: ".333333333333333" in place of "1/3" moves the
// closing "{0}" 13 positions on, to 32767 (readable) and 32768 (an overflow).
TEST(ParenthesisResolution, OneGroupNearTheSixteenBitLimit) {
    for (std::size_t padding : {32729u, 32730u, 32747u})
        expectResolved({{Text(padding, u' ') + u"(1/3)", u".333333333333333", {}}});
    expectFailure(Text(32748, u' ') + u"(1/3)");
}

TEST(ParenthesisResolution, SixteenBitLimits) {
    // The "{0}" after the line must stand within 32767 positions: 3 + 32763 + 1.
    const Text longest = u"1" + repeated(u"+1", 16381) + u" ";
    ASSERT_EQ(longest.size(), 32764u);
    expectResolved({{longest.substr(0, 32763), u"16382", {}}});
    expectFailure(longest);
    // 32767 characters cannot be walked at all.
    expectFailure(longest + u"   ");

    // The closing "{0}" after a long line lands beyond position 32767 once the groups'
    // markers are counted in: 8000 "(1)" are 24000 characters, 48000 with their markers, but
    // they are replaced by "1" before depth 0 is searched.
    const Text manyGroups = repeated(u"(1)+", 8000) + u"0";
    expectResolved({{manyGroups, u"8000", {}}});

    // A marker of the highest depth found beyond position 32767 of the marked text.
    const Text deep = repeated(u"(", 6000) + u"1" + repeated(u")", 6000);
    expectFailure(deep);
    const Text nested = repeated(u"(", 2000) + u"7" + repeated(u")", 2000);
    expectResolved({{nested, u"7", {}}});
}

TEST(ParenthesisResolution, MarkerAtTheLastSixteenBitPosition) {
    // "{0}", 32759 spaces, "{1}1{1}": the group's second marker starts at position 32767,
    // which can be read; one more space moves it to 32768, which cannot.
    const std::size_t padding = 32759;
    const Text atLimit = Text(padding, u' ') + u"(1)";
    expectResolved({{atLimit, u"1", {}}});
    expectFailure(u" " + atLimit);
}

}  // namespace
}  // namespace tandrel
