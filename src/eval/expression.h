// The expression front end: library calls and properties expanded, variables substituted,
// the stretches between literals resolved and the pieces joined at "&".
#pragma once

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// The value of expression `expr`; it always holds a text (`Eval2`).
Value evaluate(EngineState& state, const Text& expr);

/// The text of `expr`'s value without its outermost pair of double quotes (`FormatEval`).
Text evaluateUnquoted(EngineState& state, const Text& expr);

/// `result`, the text form of an expression's value, without its outermost pair of quotes
/// when it begins and ends with one. A lone quote has no text between its quotes: a run-time
/// failure.
Text withoutOuterQuotes(Text result);

}  // namespace tandrel
