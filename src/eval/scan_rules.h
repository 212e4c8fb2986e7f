// The characters the expression front end's scans look for, shared by its text path and plans.
#pragma once

#include <string_view>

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

/// "++" and "--" stand for adding and subtracting 1, in this order, wherever they occur.
inline void replaceSteps(Text& stretch) {
    replaceAll(stretch, u"++", u"+1");
    replaceAll(stretch, u"--", u"-1");
}

}  // namespace tandrel::scan
