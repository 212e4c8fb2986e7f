// The variable store's operations: typed variables whose type is the last character of their
// name.
#pragma once

#include <vector>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// Whether `name` is a valid variable name (`validVar`).
bool isValidVariableName(const Text& name);
/// Stores `valor` under `nome` after the type check of the name's type character (`add_var`).
void addVariable(EngineState& state, const Text& nome, const Text& valor);
/// The stored value of `nome`, or the empty value after the not-found box (`get_var`).
Value variableValue(EngineState& state, const Text& nome);
/// The variables in the order they were first stored, without the placeholder.
std::vector<NamedValue> storedVariables(const EngineState& state);

}  // namespace tandrel
