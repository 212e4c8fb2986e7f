// Parenthesis resolution: a formula with parentheses evaluated innermost group first.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// The value of the formula `linha`, its groups evaluated innermost first (`Resolve`);
/// `linha` is left unchanged.
Value resolve(EngineState& state, Text& linha);

/// Whether `resolve` of `linha` checks the run under way (its interrupt and time limit) before
/// it evaluates anything: it does at each group of a text with more than one pair of
/// parentheses, and not for a text of one group or with one pair. A plan that gives the value
/// of such a text checks the run where `resolve` would, so that an interrupt a host made
/// while a box of the line was open ends the line in the same place.
bool resolveChecksTheRun(const Text& linha);

}  // namespace tandrel
