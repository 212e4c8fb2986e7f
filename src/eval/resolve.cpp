// Parenthesis resolution: depth markers, innermost groups first.
//
// Every "(" and ")" becomes a depth marker "{d}" (both parentheses of a group get the same
// one), the line is wrapped in "{0}", and for each depth from the highest down to 0 the text
// between the first two markers of that depth goes to EvalEQ and its value replaces every
// identical group. The value is put back as text, so "(10^20)*2" gives 1: "1E+20" is cut
// into "1", "E", "+", "20" by the enclosing formula.
#include "eval/resolve.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "core/limits.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "eval/formula.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

constexpr std::u16string_view kOuterMarker = u"{0}";

void appendDepthMarker(Text& text, int depth) {
    char digits[12] = {};
    auto written = std::to_chars(digits, digits + sizeof digits, depth);
    text += u'{';
    for (const char* digit = digits; digit != written.ptr; ++digit) text += *digit;
    text += u'}';
}

Text depthMarker(int depth) {
    Text marker;
    appendDepthMarker(marker, depth);
    return marker;
}

struct MarkedLine {
    Text text;
    int highestDepth = 0;
};

// The depth can neither pass 32766 nor fall below -32766, because the line is shorter than
// 32767 characters. A surplus ")" gives markers of depth 0 or below: depth-0 markers pair
// with the "{0}" around the line, negative ones are never resolved and stay in the result.
MarkedLine markGroups(const Text& line) {
    MarkedLine marked;
    marked.text.reserve(line.size() + 2 * kOuterMarker.size());
    marked.text = kOuterMarker;
    int depth = 0;
    for (char16_t c : line) {
        if (c == u'(') {
            ++depth;
            appendDepthMarker(marked.text, depth);
            if (depth > marked.highestDepth) marked.highestDepth = depth;
        } else if (c == u')') {
            appendDepthMarker(marked.text, depth);
            --depth;
        } else {
            marked.text += c;
        }
    }
    marked.text += kOuterMarker;
    return marked;
}

// Positions in the marked text are 16-bit: a marker found beyond position 32767 is an
// overflow.
std::size_t findMarker(const Text& text, const Text& marker, std::size_t from) {
    std::size_t at = text.find(marker, from);
    if (at != Text::npos && at >= static_cast<std::size_t>(kMaxPosition))
        throw Failure("Overflow: a parenthesis marker at position " + std::to_string(at + 1) +
                      ", above " + std::to_string(kMaxPosition));
    return at;
}

// A line without parentheses and without a depth-0 marker of its own is one group: the marked
// line is "{0}" + line + "{0}", its two markers pair up (none can be formed across their
// edges), and the whole line goes to EvalEQ once. The value replaces the marked line whole;
// it holds no marker, as no formula token or error value does, so nothing is left to resolve.
// The closing marker must stand at a 16-bit position, or the general path fails.
bool isSingleGroup(const Text& line) {
    return line.find_first_of(u"()") == Text::npos && line.find(kOuterMarker) == Text::npos &&
           line.size() + kOuterMarker.size() < static_cast<std::size_t>(kMaxPosition);
}

/// How much longer than its group a group's value can be: a value is a part of the group's
/// content, a keyword, the error value or a number form, which has at most 22 characters.
constexpr std::size_t kValueGrowth = 32;

/// The one group of a line with a single pair of parentheses: the content's bounds.
struct SingleGroup {
    std::size_t open;   // the "("
    std::size_t close;  // the ")"
};

// A line with one "(" and one ")" after it and no "{" anywhere: the marked line is
// "{0}before{1}content{1}after{0}", depth 1 evaluates the content, and depth 0 evaluates the
// line with the value in the group's place. That is all the general path does, as no other
// marker can be found: the line holds no "{", and no value does (it is a part of its formula,
// a number form, a keyword or the error value). Every marker the general path finds stands
// below line.size() + kValueGrowth, so under the guard none is at an overflowing position.
std::optional<SingleGroup> singleGroup(const Text& line) {
    if (line.size() + kValueGrowth >= static_cast<std::size_t>(kMaxPosition)) return std::nullopt;
    std::size_t open = Text::npos;
    std::size_t close = Text::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char16_t c = line[i];
        bool secondPair = (c == u'(' && open != Text::npos) || (c == u')' && close != Text::npos);
        if (c == u'{' || secondPair || (c == u')' && open == Text::npos)) return std::nullopt;
        if (c == u'(') open = i;
        if (c == u')') close = i;
    }
    if (close == Text::npos) return std::nullopt;
    return SingleGroup{open, close};
}

}  // namespace

bool resolveChecksTheRun(const Text& linha) { return !isSingleGroup(linha) && !singleGroup(linha); }

Value resolve(EngineState& state, Text& linha) {
    requireShortText(linha.size(), "line");
    if (isSingleGroup(linha)) return formulaValue(state, linha);
    if (auto group = singleGroup(linha)) {
        Text value =
            formulaValue(state, linha.substr(group->open + 1, group->close - group->open - 1))
                .textForm();
        Text line;
        line.append(linha, 0, group->open).append(value).append(linha, group->close + 1);
        return formulaValue(state, line);
    }
    MarkedLine marked = markGroups(linha);
    Text& text = marked.text;
    // Depth 0 is the whole line, so it is always evaluated once more after its groups.
    for (int depth = marked.highestDepth; depth >= 0; --depth) {
        const Text marker = depthMarker(depth);
        for (std::size_t first = findMarker(text, marker, 0); first != Text::npos;
             first = findMarker(text, marker, 0)) {
            // Each group takes a search and a replacement over the whole text.
            state.runControl.spend(text.size());
            std::size_t second = findMarker(text, marker, first + 1);
            // A "(" without its ")" leaves its marker alone at its depth.
            if (second == Text::npos)
                throw Failure("Invalid argument: a '(' without its ')' at depth " +
                              std::to_string(depth));
            std::size_t contentStart = first + marker.size();
            Text value =
                formulaValue(state, text.substr(contentStart, second - contentStart)).textForm();
            // Identical groups of this depth all take the value of the first, which is the
            // first occurrence of its marked text (every occurrence begins with a marker).
            std::size_t groupEnd = second + marker.size();
            replaceAll(text, std::u16string_view(text).substr(first, groupEnd - first), value);
        }
    }
    return Value(std::move(text));
}

}  // namespace tandrel
