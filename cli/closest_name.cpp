// The closest known name to a word: a banded edit distance over the names of a similar length.
#include "closest_name.h"

#include <algorithm>
#include <utility>

namespace tandrel::cli {
namespace {

/// The most edits a word of `length` characters may be away from the name it was meant as.
std::size_t allowedEdits(std::size_t length) { return length <= 2 ? 0 : length <= 5 ? 1 : 2; }

bool endsInTypeCharacter(const Text& name) {
    return !name.empty() && (name.back() == u'$' || name.back() == u'%' || name.back() == u'@');
}

/// The characters of `word` counted by group (the character's code modulo the number of
/// groups), each count stopping at 255.
NameSuggestions::Counts countsOf(std::u16string_view word) {
    NameSuggestions::Counts counts{};
    for (char16_t c : word) {
        std::uint8_t& count = counts[c % counts.size()];
        if (count < 255) ++count;
    }
    return counts;
}

/// The fewest edits that can turn a word with the counts `a` into one with the counts `b`:
/// an edit changes the counts by 2 at most (a substitution takes one from a group and adds one
/// to another), so half their difference, rounded up. Counts that stopped at 255 only make the
/// difference smaller, so this never claims more edits than there are.
std::size_t fewestEdits(const NameSuggestions::Counts& a, const NameSuggestions::Counts& b) {
    std::size_t difference = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        difference += a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
    return (difference + 1) / 2;
}

}  // namespace

std::size_t boundedEditDistance(std::u16string_view a, std::u16string_view b, std::size_t cutoff) {
    const std::size_t over = cutoff + 1;
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > cutoff) return over;
    // Rows i - 2, i - 1 and i of the table; each row holds its band [lo, hi] with `over` on
    // either side of it, which is all the next rows read. The rows stay allocated from one
    // call to the next, as the linter compares one word with many names.
    // Only the band and its two sides are ever read, so nothing else needs a value.
    thread_local std::vector<std::size_t> rows;
    if (rows.size() < 3 * (m + 2)) rows.resize(3 * (m + 2));
    std::size_t* twoBack = rows.data();
    std::size_t* previous = twoBack + (m + 2);
    std::size_t* current = previous + (m + 2);
    for (std::size_t j = 0; j <= std::min(m, cutoff); ++j) previous[j] = j;
    previous[std::min(m, cutoff) + 1] = over;
    for (std::size_t i = 1; i <= n; ++i) {
        std::size_t lo = i > cutoff ? i - cutoff : 0;
        std::size_t hi = std::min(m, i + cutoff);
        if (lo > 0) current[lo - 1] = over;
        current[hi + 1] = over;
        std::size_t rowBest = over;
        for (std::size_t j = lo; j <= hi; ++j) {
            std::size_t d;
            if (j == 0) {
                d = i;
            } else {
                std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d = std::min(d, twoBack[j - 2] + 1);
            }
            current[j] = std::min(d, over);
            rowBest = std::min(rowBest, current[j]);
        }
        // Distances never shrink from one row to the next: past the cutoff is past for good.
        if (rowBest > cutoff) return over;
        std::swap(twoBack, previous);  // the row two back is written over next
        std::swap(previous, current);
    }
    return previous[m];
}

NameSuggestions::NameSuggestions(const std::vector<Text>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        Text base = names[i];
        if (endsInTypeCharacter(base)) base.pop_back();
        Counts counts = countsOf(base);
        auto& sameLength = byLength_[base.size()];
        sameLength.push_back({i, std::move(base), names[i], counts});
    }
}

Text NameSuggestions::closestTo(const Text& word) const {
    const std::size_t allowed = allowedEdits(word.size());
    const Counts counts = countsOf(word);
    const Name* best = nullptr;
    std::size_t bestDistance = allowed + 1;
    auto first = byLength_.lower_bound(word.size() > allowed ? word.size() - allowed : 0);
    auto last = byLength_.upper_bound(word.size() + allowed);
    for (auto group = first; group != last; ++group) {
        for (const Name& candidate : group->second) {
            if (candidate.name == word || fewestEdits(counts, candidate.counts) > allowed) continue;
            std::size_t distance = boundedEditDistance(word, candidate.base, allowed);
            bool closer = distance < bestDistance ||
                          (best && distance == bestDistance && candidate.order < best->order);
            if (distance <= allowed && closer) {
                best = &candidate;
                bestDistance = distance;
            }
        }
    }
    return best ? best->name : Text();
}

}  // namespace tandrel::cli
