// Library-call expansion: marked calls replaced by their results, and argument lists split.
#pragma once

#include <cstdint>
#include <vector>

#include "tandrel/tool_support.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// `linha` with every marked library call replaced by its result (`EvalFunc`).
Value expandCalls(EngineState& state, const Text& linha);

/// Appends the arguments of the parenthesised argument text `linha` to `cArgs`; their count
/// (`get_args`).
int16_t splitArguments(const Text& linha, ArgList& cArgs);

/// How each library call of a compiled line fares against its library's table of functions,
/// smallest marker number first; nothing is run and no box is shown. The calls of the
/// Database and Recordset libraries are checked as they run with those libraries on
/// (`databaseLibrariesOn`) or off.
std::vector<LibraryCallCheck> checkLibraryCalls(const Text& line, bool databaseLibrariesOn);

}  // namespace tandrel
