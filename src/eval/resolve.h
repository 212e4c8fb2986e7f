// Parenthesis resolution: a formula with parentheses evaluated innermost group first.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// The value of the formula `linha`, its groups evaluated innermost first (`Resolve`);
/// `linha` is left unchanged.
Value resolve(EngineState& state, Text& linha);

}  // namespace tandrel
