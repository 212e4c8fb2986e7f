// Searches that skip string literals, shared by the text utilities and the precompiler steps.
#pragma once

#include <cstddef>

#include "tandrel/value.h"

namespace tandrel {

/// Whether `c` is one of the word characters of the whole-word replacement (letters, digits,
/// "_", "@", "%", "$").
bool isWordChar(char16_t c);

/// The first index at or after `from` where `what` (not empty, without double quotes) stands
/// outside string literals, or npos. A literal runs from a double quote to the next one, or to
/// the end of the text when it is not closed.
std::size_t findOutsideLiterals(const Text& text, const Text& what, std::size_t from = 0);

}  // namespace tandrel
