// The compiled script format: marker texts, marker scanning and the literal-aware search.
#include "core/compiled_format.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/text_ops.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

// Builds, finds and replaces the numbered markers of compiled lines, and searches text outside its
// string literals. digitsAfter and smallNumber read one marker; markerRange and nextMarkerNumber
// scan a whole line with them. replaceNumberedPairs takes the range of numbers from the line as it
// arrives, then replaceNumberedPairsAfter runs one replaceMarkerPairs pass for each number found,
// looking for the next number in the changed line.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The digits between the opening character at `open` and the next closing character, or
/// nothing when that text is empty or holds anything but digits.
std::optional<std::u16string_view> digitsAfter(const Text& line, std::size_t open,
                                               const MarkerKind& kind) {
    std::size_t close = line.find(kind.close, open + 1);
    if (close == Text::npos || close == open + 1) return std::nullopt;
    // The view points into `line`, so it is valid only while that text stays unchanged. With the
    // opening character at 0 and the closing one at 3, it covers positions 1 and 2.
    std::u16string_view digits(line.data() + open + 1, close - open - 1);
    for (char16_t c : digits)
        if (!isDigit(c)) return std::nullopt;
    return digits;
}

/// The value of `digits`, or nothing above `kMaxMarkerNumber`.
std::optional<int> smallNumber(std::u16string_view digits) {
    int number = 0;
    for (char16_t c : digits) {
        number = number * 10 + (c - u'0');
        // Tested after each digit, so the int never passes 327,679 however long the digits run.
        // Leading zeros are accepted: "007" gives 7.
        if (number > kMaxMarkerNumber) return std::nullopt;
    }
    return number;
}

}  // namespace

Text markerText(const MarkerKind& kind, int number) {
    Text marker(1, kind.open);
    marker += decimalText(number);
    marker.push_back(kind.close);
    return marker;
}

bool holdsNumberedMarker(std::u16string_view text, const MarkerKind& kind) {
    for (std::size_t open = text.find(kind.open); open != std::u16string_view::npos;
         open = text.find(kind.open, open + 1)) {
        std::size_t end = open + 1;
        while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
        // The size of the number is not checked here: digits 99999 count as a marker, while
        // markerRange fails on them.
        if (end > open + 1 && end < text.size() && text[end] == kind.close) return true;
    }
    return false;
}

Text blockLine(std::u16string_view keyword, int number) {
    return Text(keyword) + markerText(kBlockMarker, number);
}

std::size_t findOutsideLiterals(std::u16string_view text, std::u16string_view what,
                                std::size_t from) {
    // The walk starts at 0 even for a larger `from`, because the quotes before `from` decide
    // whether it lies inside a literal.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'"') {
            std::size_t close = text.find(u'"', i + 1);
            if (close == std::u16string_view::npos) return std::u16string_view::npos;
            i = close + 1;
            continue;
        }
        // The first character is compared on its own first: most positions fail there.
        if (i >= from && (what.empty() || text[i] == what[0]) &&
            text.substr(i, what.size()) == what)
            return i;
        ++i;
    }
    return std::u16string_view::npos;
}

std::optional<MarkerRange> markerRange(const Text& line, const MarkerKind& kind) {
    std::optional<MarkerRange> range;
    for (std::size_t i = line.find(kind.open); i != Text::npos; i = line.find(kind.open, i + 1)) {
        auto digits = digitsAfter(line, i, kind);
        // The scan resumes at the next opening character, not past a closing one, so in "ƒƒ3£" the
        // first "ƒ" is passed over and the second gives 3.
        if (!digits) continue;
        auto number = smallNumber(*digits);
        if (!number)
            throw Failure(std::string("16-bit overflow: ") + kind.what + " number " +
                          toUtf8(*digits) + " is above " + std::to_string(kMaxMarkerNumber));
        if (!range)
            range = MarkerRange{*number, *number};
        else
            range =
                MarkerRange{std::min(range->smallest, *number), std::max(range->largest, *number)};
    }
    return range;
}

std::optional<int> nextMarkerNumber(const Text& line, const MarkerKind& kind, int after,
                                    int largest) {
    std::optional<int> next;
    for (std::size_t i = line.find(kind.open); i != Text::npos; i = line.find(kind.open, i + 1)) {
        auto digits = digitsAfter(line, i, kind);
        // markerText writes no leading zeros, so a pass for number 7 searches for "ƒ7£" and would
        // never match "ƒ07£"; such a marker is left as text.
        if (!digits || (digits->size() > 1 && digits->front() == u'0')) continue;
        auto number = smallNumber(*digits);
        if (number && *number > after && *number <= largest && (!next || *number < *next))
            next = number;
    }
    return next;
}

Text replaceMarkerPairs(const Text& line, const Text& marker,
                        const std::function<Text(const Text& inner)>& replacement) {
    // Lives for one call only, so a pair that comes back in a later pass is worked out again.
    std::map<Text, Text> results;  // pair text -> its replacement
    Text out;
    std::size_t from = 0;
    while (true) {
        std::size_t first = line.find(marker, from);
        std::size_t second = first == Text::npos ? Text::npos : line.find(marker, first + 1);
        if (second == Text::npos) break;
        std::size_t end = second + marker.size();
        Text pair = line.substr(first, end - first);
        auto known = results.find(pair);
        if (known == results.end()) {
            Text inner = line.substr(first + marker.size(), second - first - marker.size());
            known = results.emplace(pair, replacement(inner)).first;
        }
        out.append(line, from, first - from);
        out += known->second;
        // Adds the rest of the line still to be copied to what is built so far, so growth is
        // caught at the pair that causes it, before further replacements run.
        requireShortText(out.size() + (line.size() - end), "the expanded line");
        from = end;
    }
    out.append(line, from, Text::npos);
    return out;
}

Text replaceNumberedPairs(const Text& line, const MarkerKind& kind,
                          const std::function<Text(const Text& inner)>& replacement) {
    auto range = markerRange(line, kind);
    if (!range) return line;
    // nextMarkerNumber looks strictly above `after`, hence smallest - 1: with markers 2 and 5 the
    // search starts after 1 and finds 2 first.
    return replaceNumberedPairsAfter(line, kind, range->smallest - 1, range->largest, replacement);
}

Text replaceNumberedPairsAfter(Text line, const MarkerKind& kind, int after, int largest,
                               const std::function<Text(const Text& inner)>& replacement) {
    // The number rises with each pass and `largest` stays fixed, so the loop ends whatever the
    // replacements insert. With a range of 2 to 5, a pair numbered 4 inserted by pass 2 is still
    // replaced, but one numbered 1 or 7 stays.
    for (auto number = nextMarkerNumber(line, kind, after, largest); number;
         number = nextMarkerNumber(line, kind, *number, largest))
        line = replaceMarkerPairs(line, markerText(kind, *number), replacement);
    return line;
}

}  // namespace tandrel
