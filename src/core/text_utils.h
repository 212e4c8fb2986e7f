// The literal-safe text utilities: search, replace and count in a line of script text without
// touching its text literals, and the word characters of the whole-word replacement.
#pragma once

#include <cstdint>

#include "tandrel/value.h"

namespace tandrel {

/// Whether `c` is one of the word characters of the whole-word replacement (letters, digits,
/// "_", "@", "%", "$").
bool isWordChar(char16_t c);

/// Whether any comma-separated part of `parts` occurs in `text` (`InStr2`).
bool anyPartOccurs(const Text& text, const Text& parts);

/// `expression` with `find` replaced by `replaceWith` outside string literals, from `start`
/// (0 = 1), at most `count` times (below 1 = no limit); only the text from `start` on comes
/// back (`Replace2`).
Text replaceOutsideLiterals(const Text& expression, const Text& find, const Text& replaceWith,
                            int16_t start = 0, int16_t count = 0);

/// `expression` with every whole-word `what` outside string literals replaced (`Replace3`).
Text replaceWholeWords(const Text& expression, const Text& what, const Text& replaceWith);

/// How often `ch` stands in `line` outside string literals; every double quote when `ch` is
/// one (`CountChar`).
int countOutsideLiterals(const Text& line, const Text& ch);

}  // namespace tandrel
