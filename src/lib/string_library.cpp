// The String library: comparison, codes, substrings, length and search.
#include <algorithm>
#include <optional>

#include "core/numbers.h"
#include "core/state.h"
#include "core/text_convert.h"
#include "lib/library.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// The largest character code "String.chr(" accepts: the single-byte code page's last byte.
constexpr double kLastCharCode = 255;
/// The code "String.asc(" gives for a character the code page lacks: that of "?", the
/// character such a character is written as in the code page.
constexpr int kReplacementCode = 0x3F;
/// How many character comparisons a search makes at most between two checks of the run's
/// limits: a fraction of a millisecond of work.
constexpr std::size_t kSearchWorkPerCheck = 64 * 1024;

// The text forms keep a text's quotes, so the text "5" and the number 5 differ.
Value compare(const LibraryCall& call) {
    Text heldA;
    Text heldB;
    std::u16string_view a = argumentValueView(call, 0, heldA);
    std::u16string_view b = argumentValueView(call, 1, heldB);
    return truth(a == b);
}

// The range is tested before rounding: 254.6 is the character 255, 255.4 is out of range.
Value character(const LibraryCall& call) {
    double code = readArgumentNumber(call, argumentValueText(call, 0));
    if (!(code >= 0 && code <= kLastCharCode)) return Value::number(0);
    auto byte = static_cast<unsigned char>(roundHalfEven(code));
    return literalOf(Text(1, cp1252Char(byte)));
}

Value code(const LibraryCall& call) {
    Text held;
    std::u16string_view text = argumentTextView(call, 0, held);
    if (text.empty()) throw Failure("Invalid procedure call: String.asc of an empty text");
    int byte = cp1252Byte(text[0]);
    return Value::number(byte < 0 ? kReplacementCode : byte);
}

// All three arguments are evaluated first; start and length are then read before the tests,
// so a non-number fails even for an empty text. A start that passes the test but rounds to 0
// (such as 0.4) is a failure.
Value middle(const LibraryCall& call) {
    Text held;
    std::u16string_view text = argumentTextView(call, 0, held);
    NumberArgument startArgument = argumentNumber(call, 1);
    NumberArgument lengthArgument = argumentNumber(call, 2);
    double start = startArgument.number(call);
    double length = lengthArgument.number(call);
    if (text.empty() || start <= 0 || length <= 0) return emptyResult();
    int32_t first = toInt32(start);
    int32_t count = toInt32(length);
    if (first < 1)
        throw Failure("Invalid procedure call: String.mid start " + toUtf8(startArgument.text()) +
                      " is not a position");
    if (static_cast<std::size_t>(first) > text.size()) return literalOf(u"");
    return literalOf(
        text.substr(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(count)));
}

// The text and the count of "String.left(" and "String.right(": the count rounded, at most
// the text's length; nothing when the text is empty or the count not positive.
std::optional<std::size_t> edgeCount(const LibraryCall& call, std::u16string_view& text,
                                     Text& held) {
    text = argumentTextView(call, 0, held);
    double n = argumentNumber(call, 1).number(call);
    if (text.empty() || n <= 0) return std::nullopt;
    return std::min(static_cast<std::size_t>(toInt32(n)), text.size());
}

Value left(const LibraryCall& call) {
    Text held;
    std::u16string_view text;
    auto count = edgeCount(call, text, held);
    return count ? literalOf(text.substr(0, *count)) : emptyResult();
}

Value right(const LibraryCall& call) {
    Text held;
    std::u16string_view text;
    auto count = edgeCount(call, text, held);
    return count ? literalOf(text.substr(text.size() - *count)) : emptyResult();
}

Value length(const LibraryCall& call) {
    Text held;
    std::u16string_view text = argumentTextView(call, 0, held);
    if (text.empty()) return emptyResult();
    return Value::number(static_cast<double>(text.size()));
}

// The first occurrence of `what` (not empty) in `text`, as text.find gives it. A search can
// compare up to the text's length times the searched text's characters, so it goes through
// the start positions in stretches of about kSearchWorkPerCheck comparisons and checks the
// run's limits after each.
std::size_t findWithinLimits(RunControl& control, std::u16string_view text,
                             std::u16string_view what) {
    if (text.size() < what.size()) return Text::npos;
    if (text.size() * what.size() <= kSearchWorkPerCheck) return text.find(what);
    const std::size_t starts = text.size() - what.size() + 1;
    const std::size_t perStretch = std::max<std::size_t>(1, kSearchWorkPerCheck / what.size());
    for (std::size_t from = 0; from < starts; from += perStretch) {
        std::size_t count = std::min(perStretch, starts - from);
        std::u16string_view stretch(text.data() + from, count + what.size() - 1);
        std::size_t at = stretch.find(what);
        if (at != std::u16string_view::npos) return from + at;
        control.spend(count * what.size());
    }
    return Text::npos;
}

Value find(const LibraryCall& call) {
    Text heldText;
    Text heldWhat;
    std::u16string_view text = argumentTextView(call, 0, heldText);
    std::u16string_view what = argumentTextView(call, 1, heldWhat);
    if (text.empty() || what.empty()) return emptyResult();
    std::size_t at = findWithinLimits(call.state.runControl, text, what);
    return Value::number(at == Text::npos ? 0 : static_cast<double>(at + 1));
}

// Not quoted: the evaluator reads the characters themselves (digits as a number).
Value toNumeric(const LibraryCall& call) { return Value(argumentText(call, 0)); }

Value isEmpty(const LibraryCall& call) {
    Text held;
    return truth(argumentTextView(call, 0, held).empty());
}

constexpr LibraryEntry kStringEntries[] = {
    {u"String.()", false, 0, 0, zeroResult, emptyResult},
    {u"String.compare(", true, 2, 2, compare, emptyResult},
    {u"String.chr(", true, 1, 1, character, emptyResult},
    {u"String.asc(", true, 1, 1, code, emptyResult},
    {u"String.mid(", true, 3, 3, middle, emptyResult},
    {u"String.left(", true, 2, 2, left, emptyResult},
    {u"String.right(", true, 2, 2, right, emptyResult},
    {u"String.length(", true, 1, 1, length, emptyResult},
    {u"String.find(", true, 2, 2, find, emptyResult},
    {u"String.toNumeric(", true, 1, 1, toNumeric, emptyResult},
    {u"String.isEmpty(", true, 1, 1, isEmpty, emptyResult},
};

}  // namespace

std::span<const LibraryEntry> stringEntries() { return kStringEntries; }

}  // namespace tandrel
