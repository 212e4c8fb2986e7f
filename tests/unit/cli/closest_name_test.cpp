// The linter's closest-name search: the banded distance against the whole table, the edits
// each word length allows, ties, and words far too long for a whole table.
#include "closest_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace tandrel::cli {
namespace {

/// The edit distance over the whole table (a swap of neighbours counting as one edit), the
/// plain form the banded one must agree with.
std::size_t fullDistance(const Text& a, const Text& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

TEST(ClosestName, BandedDistanceAgreesWithTheWholeTableUpToTheCutoff) {
    std::mt19937 random(21);
    std::uniform_int_distribution<int> length(0, 9), letter(0, 2);
    auto word = [&] {
        Text w(static_cast<std::size_t>(length(random)), u'a');
        for (char16_t& c : w) c = static_cast<char16_t>(u'a' + letter(random));
        return w;
    };
    for (int n = 0; n < 20000; ++n) {
        Text a = word(), b = word();
        for (std::size_t cutoff = 0; cutoff <= 3; ++cutoff)
            ASSERT_EQ(boundedEditDistance(a, b, cutoff), std::min(fullDistance(a, b), cutoff + 1))
                << toUtf8(a) << " " << toUtf8(b) << " cutoff " << cutoff;
    }
}

TEST(ClosestName, WordsOfThirtyTwoThousandCharactersTakeOneBand) {
    Text name(32000, u'a'), word(32000, u'a');
    word[100] = u'b';
    std::swap(word[5000], word[5001]);
    word[5000] = u'c';
    EXPECT_EQ(boundedEditDistance(name, word, 2), 2u);
    EXPECT_EQ(boundedEditDistance(name, word + u"x", 2), 3u);
    EXPECT_EQ(boundedEditDistance(name, Text(31997, u'a'), 2), 3u);
    NameSuggestions names({name + u"$"});
    EXPECT_EQ(names.closestTo(word), name + u"$");
}

TEST(ClosestName, EachWordLengthAllowsItsEdits) {
    NameSuggestions names({u"ab%", u"abcd$", u"total%", u"counter%", u"zz"});
    const struct {
        Text word;
        Text closest;
    } cases[] = {
        {u"ab", u"ab%"},            // a variable without its type character, even when short
        {u"ax", u""},               // two characters allow no edit
        {u"abce", u"abcd$"},        // one edit within five characters
        {u"bacd", u"abcd$"},        // a swap of neighbours is one edit
        {u"abxy", u""},             // two edits within five characters are too many
        {u"tottal", u"total%"},     // two edits for longer words
        {u"cuontre", u"counter%"},  // two swaps
        {u"cntr", u""},             // four edits
        {u"zz", u""},               // never the word itself
    };
    for (const auto& c : cases) EXPECT_EQ(names.closestTo(c.word), c.closest) << toUtf8(c.word);
}

TEST(ClosestName, TheFirstOfEquallyCloseNamesWins) {
    EXPECT_EQ(NameSuggestions({u"abcx$", u"abcy", u"abc"}).closestTo(u"abcz"), u"abcx$");
    EXPECT_EQ(NameSuggestions({u"abcde", u"abcx$"}).closestTo(u"abcz"), u"abcx$");
    EXPECT_EQ(NameSuggestions({u"abcy", u"abcx$"}).closestTo(u"abcz"), u"abcy");
}

}  // namespace
}  // namespace tandrel::cli
