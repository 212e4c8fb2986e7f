// What a compiled line does with names, found without running it, for linters.
#pragma once

#include "tandrel/tool_support.h"

namespace tandrel {

/// What `line` reads, stores and leaves as text, found as the executor and the evaluator
/// would; nothing is run and no box is shown.
CompiledLineUse analyzeCompiledLine(const Text& line);

}  // namespace tandrel
