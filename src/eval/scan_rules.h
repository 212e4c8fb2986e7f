// The characters the expression front end's scans look for, shared by its text path and plans.
#pragma once

#include <string_view>

#include "core/compiled_format.h"
#include "core/text_ops.h"
#include "tandrel/value.h"

namespace tandrel::scan {

inline constexpr char16_t kQuote = u'"';
inline constexpr char16_t kJoin = u'&';
/// A word runs up to and including the first of these: a type character or a space.
inline constexpr std::u16string_view kWordEnds = u"$%@ ";

/// A word (a variable name or a keyword) starts at a letter or "_".
inline bool isWordStart(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

/// Whether the substitution scan reads all of `text` as one variable name: a word start, and
/// the word's end (a type character, not a space) is the last character.
inline bool isOneVariableName(std::u16string_view text) {
    if (text.empty() || !isWordStart(text.front())) return false;
    std::size_t end = text.find_first_of(kWordEnds);
    return end == text.size() - 1 && text[end] != u' ';
}

/// The opening characters of library calls and property references.
inline constexpr char16_t kMarkerOpenings[] = {kCallMarker.open, kPropertyMarker.open, u'\0'};

/// Whether `text` holds the opening character of a library call or a property reference,
/// which the expansion before the substitution scan looks for anywhere, literals included.
inline bool holdsMarkers(std::u16string_view text) {
    return text.find_first_of(kMarkerOpenings) != std::u16string_view::npos;
}

/// "++" and "--" stand for adding and subtracting 1, in this order, wherever they occur.
inline void replaceSteps(Text& stretch) {
    replaceAll(stretch, u"++", u"+1");
    replaceAll(stretch, u"--", u"-1");
}

}  // namespace tandrel::scan
