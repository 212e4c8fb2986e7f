// The closest known name to a word that is not one, for the linter's "did you mean" hints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "tandrel/value.h"

namespace tandrel::cli {

/// The edit distance of `a` and `b` (a swap of neighbours counting as one edit, as typing
/// mistakes go) when it is at most `cutoff`, else `cutoff + 1`. Only the cells within `cutoff`
/// of the diagonal can lead to such a distance, so the work is about 2 * cutoff + 1 steps per
/// character and the memory three rows of `b`'s length, whatever the words.
std::size_t boundedEditDistance(std::u16string_view a, std::u16string_view b, std::size_t cutoff);

/// Names a word may have been meant as, grouped by length so that a word is only compared
/// with the names whose length is within its allowed distance.
class NameSuggestions {
public:
    /// `names` in the order in which ties are decided (the first closest one wins); a
    /// variable's name is compared without its type character.
    explicit NameSuggestions(const std::vector<Text>& names);

    /// The name closest to `word` when it is close enough to be a typing mistake: one edit
    /// for words of three to five characters, two for longer ones, none for one or two
    /// characters (a variable written without its type character is always found). Never
    /// `word` itself; empty when nothing is that close.
    Text closestTo(const Text& word) const;

    /// How many characters of a word fall in each of a few groups of characters.
    using Counts = std::array<std::uint8_t, 32>;

private:
    struct Name {
        std::size_t order;
        Text base;  // without a type character
        Text name;
        Counts counts;  // of `base`
    };
    std::map<std::size_t, std::vector<Name>> byLength_;
};

}  // namespace tandrel::cli
