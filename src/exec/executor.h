// The statement executor: compiled lines run with their line tests, if and while blocks.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// Executes the compiled lines `collinha` (`Exec`).
void execute(EngineState& state, LineList& collinha);

}  // namespace tandrel
