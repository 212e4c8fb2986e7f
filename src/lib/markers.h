// Numbered marker pairs of compiled lines ("ƒN£…ƒN£", "®N©…®N©"): finding and replacing them.
#pragma once

#include <functional>
#include <optional>

#include "tandrel/value.h"

namespace tandrel {

/// One family of numbered markers: an opening character, decimal digits, a closing character.
struct MarkerKind {
    char16_t open;
    char16_t close;
    const char* what;  // for failure messages, e.g. "call marker"
};

inline constexpr MarkerKind kCallMarker{u'\u0192', u'\u00A3', "call marker"};
inline constexpr MarkerKind kPropertyMarker{u'\u00AE', u'\u00A9', "property marker"};

/// Marker numbers are 16-bit: a larger number cannot be held and is a run-time failure.
constexpr int kMaxMarkerNumber = 32767;

/// The smallest and the largest marker number of a line.
struct MarkerRange {
    int smallest;
    int largest;
};

/// Reads every opening character followed by decimal digits and the closing character.
/// An opening character not followed that way is ordinary text. Returns nothing for a line
/// without markers. Fails (16-bit overflow) for a marker number above `kMaxMarkerNumber`.
std::optional<MarkerRange> markerRange(const Text& line, const MarkerKind& kind);

/// The smallest marker number written without leading zeros in `line` that is above `after`
/// and at most `largest`; nothing when there is none. Numbers that cannot be held are skipped.
std::optional<int> nextMarkerNumber(const Text& line, const MarkerKind& kind, int after,
                                    int largest);

/// The marker of `number`: the opening character, the decimal digits, the closing character.
Text markerText(const MarkerKind& kind, int number);

/// Replaces each pair of `marker` in `line`, from the left, by `replacement(inner)`, where
/// `inner` is the text between the two markers of the pair. A pair's text is replaced
/// everywhere it stands by one call of `replacement` (identical pairs share one result).
/// Replacement texts are not searched again for `marker`, so a result holding the marker
/// cannot make the pass endless. A marker left without a partner stays, with the rest of the
/// line after it, unchanged. Fails (16-bit overflow) when the line grows to 32767 characters.
Text replaceMarkerPairs(const Text& line, const Text& marker,
                        const std::function<Text(const Text& inner)>& replacement);

}  // namespace tandrel
