// The compiled script format: its marker characters, keywords and operators, the argument
// separator and the error value, with the marker scanning and the literal-aware search that
// every reader and the writer of compiled lines share.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/limits.h"
#include "tandrel/value.h"

namespace tandrel {

/// One family of numbered markers: an opening character, decimal digits, a closing character.
struct MarkerKind {
    char16_t open;
    char16_t close;
    const char* what;  // for failure messages, e.g. "call marker"
};

/// "‹N›" after a block keyword: the block number of an if, else, endif, while or loop line.
inline constexpr MarkerKind kBlockMarker{u'\u2039', u'\u203A', "block number"};
/// "ƒN£" before and after a library call.
inline constexpr MarkerKind kCallMarker{u'\u0192', u'\u00A3', "call marker"};
/// "®N©" before and after a property reference.
inline constexpr MarkerKind kPropertyMarker{u'\u00AE', u'\u00A9', "property marker"};
/// "¢N¤" after "Form.": the window number of an object reference.
inline constexpr MarkerKind kInstanceMarker{u'\u00A2', u'\u00A4', "instance marker"};

/// What separates the arguments of a call; readers split at it and trim the pieces.
inline constexpr std::u16string_view kArgumentSeparator = u"\u00E6,\u00D8";
/// The separator as the precompiler writes it, with one space on each side.
inline constexpr std::u16string_view kSpacedArgumentSeparator = u" \u00E6,\u00D8 ";

/// The block keywords of compiled lines.
inline constexpr std::u16string_view kIfKeyword = u"if";
inline constexpr std::u16string_view kElseKeyword = u"else";
inline constexpr std::u16string_view kEndifKeyword = u"endif";
inline constexpr std::u16string_view kWhileKeyword = u"while";
inline constexpr std::u16string_view kLoopKeyword = u"loop";
inline constexpr std::u16string_view kExitKeyword = u"exit";

/// The operators of the assignment lines and the step lines.
inline constexpr std::u16string_view kAssignOperator = u"~";
inline constexpr std::u16string_view kTextAssignOperator = u" << ";
inline constexpr std::u16string_view kIncrement = u"++";
inline constexpr std::u16string_view kDecrement = u"--";

/// The library prefix of the calls and properties that address a script window.
inline constexpr std::u16string_view kFormPrefix = u"Form.";

/// What stands in for a failed formula or a call no library function matches: a text
/// literal holding #ERROR#, quotes included.
inline constexpr char16_t kErrorValue[] = u"\"#ERROR#\"";

/// The marker of `number`: the opening character, the decimal digits, the closing character.
Text markerText(const MarkerKind& kind, int number);

/// Whether `text` holds a marker of `kind` anywhere: its opening character, one or more
/// decimal digits and its closing character.
bool holdsNumberedMarker(std::u16string_view text, const MarkerKind& kind);

/// A block line without its condition, or a closing or branch line of block `number`:
/// keyword, opening marker, decimal number, closing marker (for example endif‹2›).
Text blockLine(std::u16string_view keyword, int number);

/// The index of the first occurrence of `what` (which holds no double quote) at or after
/// `from` outside the string literals of `text`, or npos. A literal runs from a double quote
/// to the next one; one without its closing quote runs to the end of the text.
std::size_t findOutsideLiterals(std::u16string_view text, std::u16string_view what,
                                std::size_t from = 0);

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

/// Replaces each pair of `marker` in `line`, from the left, by `replacement(inner)`, where
/// `inner` is the text between the two markers of the pair. A pair's text is replaced
/// everywhere it stands by one call of `replacement` (identical pairs share one result).
/// Replacement texts are not searched again for `marker`, so a result holding the marker
/// cannot make the pass endless. A marker left without a partner stays, with the rest of the
/// line after it, unchanged. Fails (16-bit overflow) when the line grows to 32767 characters.
Text replaceMarkerPairs(const Text& line, const Text& marker,
                        const std::function<Text(const Text& inner)>& replacement);

/// Replaces the marked pairs of `kind` in `line` marker number by marker number, smallest
/// first, each number's pairs as `replaceMarkerPairs` does. Values put into the line are
/// looked at again only by the passes of larger numbers. An unpaired marker, or one without
/// digits, stays in the line as ordinary text; a marker number above `kMaxMarkerNumber` is a
/// 16-bit overflow. A line without markers comes back unchanged.
Text replaceNumberedPairs(const Text& line, const MarkerKind& kind,
                          const std::function<Text(const Text& inner)>& replacement);

/// The passes of `replaceNumberedPairs` that follow the pass of marker number `after`, for the
/// numbers up to `largest`: what is left of its work on a line once the passes up to `after`
/// are done.
Text replaceNumberedPairsAfter(Text line, const MarkerKind& kind, int after, int largest,
                               const std::function<Text(const Text& inner)>& replacement);

}  // namespace tandrel
