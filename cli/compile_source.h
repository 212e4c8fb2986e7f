// Source lines precompiled for a host: the compiled lines it can hand to Exec or Eval2.
#pragma once

#include <optional>

#include "tandrel/engine.h"

namespace tandrel::cli {

/// Precompiles `source` (one or more source lines, separated by LF or CR LF) with the engine's
/// own precompiler and returns the compiled lines. Marker and block numbers start afresh, as
/// for a script of its own. Empty when the precompiler refused the source; its box has been
/// shown and `lastPrecompilerRefusal(engine)` holds the reason.
std::optional<LineList> compileSource(MainT& engine, const Text& source);

}  // namespace tandrel::cli
