// Trimming, splitting, replacing and decimal digits shared by the subsystems.
#include "core/text_ops.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// Checks the small text helpers by comparing whole results, with no state shared between the
// tests. replaceAll changes its first argument in place, so its tests look at that text
// afterwards.
TEST(TextOps, TrimSpacesKeepsTabs) {
    EXPECT_EQ(trimSpaces(u"   "), u"");
    EXPECT_EQ(trimSpaces(u""), u"");
    EXPECT_EQ(trimSpaces(u" \ta b\t "), u"\ta b\t");
}

TEST(TextOps, SplitAtKeepsEmptyAndUntrimmedParts) {
    EXPECT_EQ(splitAt(u"", u','), std::vector<Text>{u""});
    EXPECT_EQ(splitAt(u"a, b,,", u','), (std::vector<Text>{u"a", u" b", u"", u""}));
}

TEST(TextOps, ReplaceAllReplacesLeftToRightWithoutOverlapsOrRescans) {
    struct Case {
        const char16_t* text;
        const char16_t* what;
        const char16_t* with;
        const char16_t* expected;
    };
    // Inserted text is not searched again: "aaa" with "a" becoming "aa" ends at six letters
    // instead of growing forever. An empty search text changes nothing.
    const Case cases[] = {
        {u"a++b++", u"++", u"+1", u"a+1b+1"}, {u"+++", u"++", u"+1", u"+1+"},
        {u"aaa", u"a", u"aa", u"aaaaaa"},     {u"abc", u"x", u"y", u"abc"},
        {u"abc", u"", u"y", u"abc"},          {u"x.wccj.wccj", u".wccj", u".wj", u"x.wj.wj"},
    };
    for (const Case& c : cases) {
        Text text = c.text;
        replaceAll(text, c.what, c.with);
        EXPECT_EQ(text, c.expected) << toUtf8(c.text);
    }
}

TEST(TextOps, ReplaceAllTakesAPartOfTheTextItself) {
    Text text = u"(1)+(1)";
    // The search text is a view into the string being changed, so writing the first "2" must not
    // alter what is searched for next.
    replaceAll(text, std::u16string_view(text).substr(0, 3), u"2");
    EXPECT_EQ(text, u"2+2");
}

TEST(TextOps, DecimalText) {
    EXPECT_EQ(decimalText(0), u"0");
    EXPECT_EQ(decimalText(32767), u"32767");
    EXPECT_EQ(decimalText(-12), u"-12");
}

}  // namespace
}  // namespace tandrel
