// Wildcard matching of file names: "*" any run, "?" one character, all else literal.
#include "lib/file_pattern.h"

#include <gtest/gtest.h>

namespace tandrel {
namespace {

// One row of the table: whether `pattern` must cover the whole of `name`, not just a part of it.
struct PatternCase {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
};

// A star may have to run past an early fit: in "abcbc" against "a*bc" it takes "bc", so that the
// final "bc" ends the name. Brackets match only themselves, case counts, and an empty pattern does
// not match "x". The last row makes many stars compete for one run of "a" before the missing "c"
// decides.
TEST(FilePattern, StarQuestionMarkAndLiteralCharacters) {
    const PatternCase cases[] = {
        {u"a.txt", u"*.txt", true},
        {u".txt", u"*.txt", true},
        {u"a.txt.bak", u"*.txt", false},
        {u"a.txt", u"*", true},
        {u"a.txt", u"a.txt", true},
        {u"a.txt", u"A.txt", false},
        {u"a.txt", u"?.txt", true},
        {u"ab.txt", u"?.txt", false},
        {u".txt", u"?.txt", false},
        {u"abc", u"a*c", true},
        {u"abcbc", u"a*bc", true},
        {u"abcbd", u"a*bc", false},
        {u"aXbYc", u"a*b*c", true},
        {u"ab", u"a**b", true},
        {u"ab", u"ab*", true},
        {u"ab", u"ab?", false},
        {u"a[b]", u"a[b]", true},
        {u"ab", u"a[b]", false},
        {u"x", u"", false},
        {u"é.txt", u"?.txt", true},
        {u"aaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*c", false},
    };
    // The streamed name and pattern identify the failing row, since one loop checks them all.
    for (const PatternCase& c : cases)
        EXPECT_EQ(matchesNamePattern(c.name, c.pattern), c.matches)
            << toUtf8(c.name) << " ~ " << toUtf8(c.pattern);
}

}  // namespace
}  // namespace tandrel
