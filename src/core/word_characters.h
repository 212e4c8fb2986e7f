// The word characters of the whole-word replacement, shared by the text utilities and the
// precompiler steps.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

/// Whether `c` is one of the word characters of the whole-word replacement (letters, digits,
/// "_", "@", "%", "$").
bool isWordChar(char16_t c);

}  // namespace tandrel
