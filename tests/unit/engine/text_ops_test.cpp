// Trimming and splitting shared by the subsystems.
#include "engine/text_ops.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

TEST(TextOps, TrimSpacesKeepsTabs) {
    EXPECT_EQ(trimSpaces(u"   "), u"");
    EXPECT_EQ(trimSpaces(u""), u"");
    EXPECT_EQ(trimSpaces(u" \ta b\t "), u"\ta b\t");
}

TEST(TextOps, SplitAtKeepsEmptyAndUntrimmedParts) {
    EXPECT_EQ(splitAt(u"", u','), std::vector<Text>{u""});
    EXPECT_EQ(splitAt(u"a, b,,", u','), (std::vector<Text>{u"a", u" b", u"", u""}));
}

}  // namespace
}  // namespace tandrel
