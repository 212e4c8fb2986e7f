// The property store's operations and the substitution of marked property references.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// Stores a property; a name of a library with a property effect (a "Form." name acts on a
/// window) has that effect first, through the state's registered hook (`set_prp`).
void setProperty(EngineState& state, const Text& nome, const Text& valor);
/// The stored property, or the empty value after the not-found box (`get_prp`).
Value propertyValue(EngineState& state, const Text& nome);
/// `linha` with every marked property reference replaced by its stored value (`EvalProp`).
Value expandProperties(EngineState& state, const Text& linha);

}  // namespace tandrel
