// Loading compiled scripts into line lists and running them, and the list operations.
#pragma once

#include <optional>
#include <string_view>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// Fills `matriz` with the lines of the compiled-script bytes `bytes` exactly as SplitFile
/// does with a file holding them: no bytes leave `matriz` as it was.
void loadScriptLines(std::string_view bytes, LineList& matriz);

/// Fills `matriz` with the lines of the compiled script file `file`; nothing when there is no
/// such file (`SplitFile`).
void splitFile(const Text& file, LineList& matriz);

/// Loads the compiled script `file` (or takes its bytes `script` when given, failures located
/// in `file`), empties the stores and runs it (`RunC`).
void runCompiled(EngineState& state, const Text& file, std::optional<std::string_view> script);

/// Appends `elemento` to `matriz`; a run-time failure when `matriz` has no elements (`AAdd`).
void appendLine(const Text& elemento, LineList& matriz);
/// Makes `matriz` a list of one empty text (`AClear`).
void clearLines(LineList& matriz);
/// Releases the collection `col` (`DelCollection`).
void releaseCollection(ArgList& col);

}  // namespace tandrel
