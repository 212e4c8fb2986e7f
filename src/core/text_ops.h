// Small text operations shared by the subsystems: trimming, splitting, decimal digits, file
// tests by name.
#pragma once

#include <string_view>
#include <vector>

#include "tandrel/value.h"

namespace tandrel {

/// `text` without its leading and trailing spaces (U+0020 only: tabs and other blanks stay).
Text trimSpaces(std::u16string_view text);
/// The part of `text` that `trimSpaces` keeps, as a view of `text`.
std::u16string_view spaceTrimmedView(std::u16string_view text);

/// `text` split at every `separator`, untrimmed; a text without one gives one part.
std::vector<Text> splitAt(std::u16string_view text, char16_t separator);

/// Replaces every occurrence of `what` in `text`, left to right and without overlaps, by
/// `with`; replacements are not searched again. `what` may view a part of `text` itself. An
/// empty `what` replaces nothing.
void replaceAll(Text& text, std::u16string_view what, std::u16string_view with);

/// Whether `text` is one text literal: a double quote at each end and none between (`"abc"`,
/// `""`; not `"a"b"` nor a lone quote).
bool isPlainLiteral(std::u16string_view text);

/// The decimal digits of `number`, with a leading "-" when it is negative ("12", "-3").
Text decimalText(long long number);

/// Whether `name` names an existing ordinary file (a link to one counts); never fails.
bool isOrdinaryFile(const Text& name);

}  // namespace tandrel
