// The precompiler: a source script translated into a compiled script, and run.
#pragma once

#include <optional>
#include <string>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// Precompiles `arq_origem` into `arq_destino` (into memory alone when that is null; from
/// `sourceBytes` instead of the file when given): the compiled bytes, or nothing when it
/// refused the script (after its box). The compiled file is written whole, also the lines
/// before a refusal, and only once the translation has ended: a failure leaves it as it was.
std::optional<std::string> precompile(EngineState& state, const Text& arq_origem,
                                      const Text* arq_destino,
                                      const std::string* sourceBytes = nullptr);

/// The name `Run` gives the compiled script of the source script `file`: its final source
/// extension becomes the compiled extension; `file` itself when it does not end in one.
Text compiledNameFor(const EngineState& state, const Text& file);

/// Precompiles `file` (into `compiledFile` when given, from `sourceBytes` when given), then
/// runs the lines it compiled with emptied stores (`Run`).
void runSource(EngineState& state, const Text& file, const std::optional<Text>& compiledFile,
               const std::string* sourceBytes);

/// Writes the joined script: `arq_origem` with its include lines expanded (`Join`).
void joinIncludes(EngineState& state, const Text& arq_origem, const Text& arq_destino);

}  // namespace tandrel
