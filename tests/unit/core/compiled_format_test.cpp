// The compiled format's marker texts, marker scanning and literal-aware search.
#include "core/compiled_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

// Pins down how lines of the compiled format are searched and how numbered markers are written,
// recognised, measured and replaced. A numbered marker is an opening character, decimal digits and
// a closing character. Searches must pass over quoted text, or an operator inside a string would
// be taken for code. Some tests build their input with markerText, so a change to its output
// reaches the range and replacement tests too.
TEST(CompiledFormat, SearchesSkipStringLiterals) {
    struct Case {
        const char16_t* line;
        const char16_t* pattern;
        std::size_t index;
    };
    constexpr auto none = std::u16string_view::npos;
    // In the third row the tilde at index 8 is inside quotes and is skipped, so 16 is found. A
    // quote that is never closed hides the rest of the line.
    const Case cases[] = {
        {u"x% ~ 1/3", u"~", 3},
        {u"x$ << \"a~b\"", u"~", none},
        {u"x$ << \"a~b\" & y$~", u"~", 16},
        {u"x$ << \"C++\"", u"++", none},
        {u"x$ << \"-----\"", u"--", none},
        {u"x$ << \"x << y\"", u" << ", 2},
        {u"\"x << y\"", u" << ", none},
        {u"x$ << \"open", u"~", none},
        {u"x$ << \"open ++", u"++", none},
        {u"\"a\"++", u"++", 3},
        {u"i%++", u"++", 2},
        {u"", u"++", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findOutsideLiterals(c.line, c.pattern), c.index) << toUtf8(c.line);
    // A later start still knows which quotes open literals before it.
    EXPECT_EQ(findOutsideLiterals(u"a~\"~\"~", u"~", 2), 5u);
    // A start equal to the length, here 6, finds nothing and is no error.
    EXPECT_EQ(findOutsideLiterals(u"a~\"~\"~", u"~", 6), none);
}

TEST(CompiledFormat, MarkerTexts) {
    EXPECT_EQ(markerText(kCallMarker, 12), u"\u019212\u00A3");
    EXPECT_EQ(markerText(kInstanceMarker, 2), u"\u00A22\u00A4");
    EXPECT_EQ(blockLine(kEndifKeyword, 3), u"endif\u20393\u203A");
    EXPECT_EQ(blockLine(kLoopKeyword, -1), u"loop\u2039-1\u203A");
}

TEST(CompiledFormat, HoldsNumberedMarkerNeedsOpeningDigitsAndClosing) {
    // In the row with two opening characters the first has no digits after it; the search must go
    // on to the second.
    const struct {
        std::u16string_view text;
        bool holds;
    } cases[] = {
        {u"a\u01921\u00A3b", true},     {u"\u0192123\u00A3", true}, {u"\u0192\u00A3", false},
        {u"\u0192x\u00A3", false},      {u"\u01921", false},        {u"1\u00A3", false},
        {u"\u0192\u01927\u00A3", true}, {u"\u00A31\u0192", false},  {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holdsNumberedMarker(c.text, kCallMarker), c.holds) << toUtf8(c.text);
    EXPECT_TRUE(holdsNumberedMarker(u"\u00AE2\u00A9", kPropertyMarker));
    EXPECT_FALSE(holdsNumberedMarker(u"\u00AE2\u00A9", kCallMarker));
}

TEST(CompiledFormat, MarkerNumbersUpToThePositionLimit) {
    Text atLimit = markerText(kPropertyMarker, kMaxMarkerNumber);
    auto range = markerRange(u"x" + atLimit + u"y" + atLimit, kPropertyMarker);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->smallest, kMaxMarkerNumber);
    EXPECT_EQ(range->largest, kMaxMarkerNumber);
    EXPECT_THROW(markerRange(u"\u00AE32768\u00A9", kPropertyMarker), Failure);
    // An opening character without digits is no marker, so the result is empty rather than a
    // failure.
    EXPECT_FALSE(markerRange(u"\u00AE\u00A9 \u00AEx\u00A9", kPropertyMarker));
}

// Pairs go smallest number first, identical pairs share one replacement, and a replacement is
// not searched again by its own number's pass.
TEST(CompiledFormat, NumberedPairsAreReplacedSmallestFirst) {
    // Records each call in order, which shows that the two identical pairs around a cause only
    // one.
    std::vector<Text> seen;
    Text line =
        u"\u00AE2\u00A9b\u00AE2\u00A9+\u00AE1\u00A9a\u00AE1\u00A9+\u00AE1\u00A9a\u00AE1\u00A9+"
        u"\u00AE3\u00A9";
    Text result = replaceNumberedPairs(line, kPropertyMarker, [&](const Text& inner) {
        seen.push_back(inner);
        // The replacement for a is marker 1 itself. Searching the result again for number 1 would
        // pair the two new markers around the plus sign.
        return inner == u"a" ? markerText(kPropertyMarker, 1) : u"<" + inner + u">";
    });
    EXPECT_EQ(seen, (std::vector<Text>{u"a", u"b"}));
    // Marker 3 has no partner, so it stays as it was.
    EXPECT_EQ(result, u"<b>+\u00AE1\u00A9+\u00AE1\u00A9+\u00AE3\u00A9");
    EXPECT_EQ(replaceNumberedPairs(u"no markers", kCallMarker, [](const Text&) { return Text(); }),
              u"no markers");
}

}  // namespace
}  // namespace tandrel
