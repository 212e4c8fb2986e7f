// The formula evaluator: a flat formula's value by the language's operator sweeps.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// The value of the flat formula `expr`. Never fails: a failure shows the formula's error box
/// and gives the error value (`EvalEQ`), the one place that catches run-time failures.
Value formulaValue(EngineState& state, const Text& expr);

}  // namespace tandrel
