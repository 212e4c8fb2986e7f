// The expression front end: library calls and properties expanded, variables substituted,
// the stretches between literals resolved and the pieces joined at "&".
#pragma once

#include <optional>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// The value of expression `expr`; it always holds a text (`Eval2`).
Value evaluate(EngineState& state, const Text& expr);

/// `evaluate` of `expr` for `addVariable` under `target`. When the line's prepared library
/// calls give a value that add_var would store unchanged (a text literal onto a text or
/// untyped variable, a whole number onto a number or untyped one, the variable stored
/// already), it is stored here as add_var stores it, and nothing is returned; otherwise the
/// value is returned for the caller to store.
std::optional<Value> evaluateForStore(EngineState& state, const Text& target, const Text& expr);

/// The text of `expr`'s value without its outermost pair of double quotes (`FormatEval`).
Text evaluateUnquoted(EngineState& state, const Text& expr);

/// `result`, the text form of an expression's value, without its outermost pair of quotes
/// when it begins and ends with one. A lone quote has no text between its quotes: a run-time
/// failure.
Text withoutOuterQuotes(Text result);

}  // namespace tandrel
