// The window effect of property names that begin with "Form." (applied by set_prp).
#pragma once

#include "tandrel/engine.h"

namespace tandrel {

/// Applies ".caption", ".width" and ".height" of a "Form." property name to its window before
/// `set_prp` stores the value. A failure (a window the table does not reach, a size that is
/// not a number) is a run-time failure, and the property is then not stored.
void applyWindowProperty(MainT& engine, const Text& nome, const Text& valor);

}  // namespace tandrel
