// Finding and replacing the numbered marker pairs of compiled lines.
#include "lib/markers.h"

#include <map>
#include <string>

#include "engine/limits.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The digits between the opening character at `open` and the next closing character, or
/// nothing when that text is empty or holds anything but digits.
std::optional<std::u16string_view> digitsAfter(const Text& line, std::size_t open,
                                               const MarkerKind& kind) {
    // The search takes the next closing character wherever it stands, so in "ƒ12 ƒ3£" the first
    // opening character yields "12 ƒ3", which is not all digits and is rejected.
    std::size_t close = line.find(kind.close, open + 1);
    if (close == Text::npos || close == open + 1) return std::nullopt;
    std::u16string_view digits(line.data() + open + 1, close - open - 1);
    for (char16_t c : digits)
        if (!isDigit(c)) return std::nullopt;
    return digits;
}

/// The value of `digits`, or nothing above `kMaxMarkerNumber`.
std::optional<int> smallNumber(std::u16string_view digits) {
    // The limit is tested after each digit, so `number` never exceeds 327679 and a digit run of
    // any length cannot overflow the int.
    int number = 0;
    for (char16_t c : digits) {
        number = number * 10 + (c - u'0');
        if (number > kMaxMarkerNumber) return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<MarkerRange> markerRange(const Text& line, const MarkerKind& kind) {
    std::optional<MarkerRange> range;
    // The search resumes one character after the opening character, not after the marker, so a
    // marker that begins inside rejected text is still found.
    for (std::size_t i = line.find(kind.open); i != Text::npos; i = line.find(kind.open, i + 1)) {
        auto digits = digitsAfter(line, i, kind);
        if (!digits) continue;
        auto number = smallNumber(*digits);
        if (!number)
            throw Failure(std::string("16-bit overflow: ") + kind.what + " number " +
                          toUtf8(*digits) + " is above 32767");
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
        // `markerText` writes no leading zeros, so a marker such as "ƒ07£" could not be found
        // again from its number 7; "ƒ0£" itself passes this test.
        if (!digits || (digits->size() > 1 && digits->front() == u'0')) continue;
        auto number = smallNumber(*digits);
        // The whole line is scanned because markers may stand in any order: with `after` 2,
        // `largest` 9 and the numbers 5, 3, 12, the result is 3.
        if (number && *number > after && *number <= largest && (!next || *number < *next))
            next = number;
    }
    return next;
}

Text markerText(const MarkerKind& kind, int number) {
    Text marker(1, kind.open);
    for (char c : std::to_string(number)) marker.push_back(static_cast<char16_t>(c));
    marker.push_back(kind.close);
    return marker;
}

Text replaceMarkerPairs(const Text& line, const Text& marker,
                        const std::function<Text(const Text& inner)>& replacement) {
    std::map<Text, Text> results;  // pair text -> its replacement
    Text out;
    std::size_t from = 0;
    while (true) {
        std::size_t first = line.find(marker, from);
        // A marker built by `markerText` has its opening character only at its start, so two
        // cannot overlap and the length of `inner` below cannot go negative.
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
        // This is the line's length with the pairs so far replaced: for "aƒ1£bƒ1£c" and the result
        // "xyz" it is 4 + (9 - 8) = 5. Checking inside the loop stops an overlong line before the
        // next replacement runs.
        requireShortText(out.size() + (line.size() - end), "the expanded line");
        from = end;
    }
    out.append(line, from, Text::npos);
    return out;
}

}  // namespace tandrel
