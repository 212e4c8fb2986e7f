// Library-call expansion: marked calls replaced by their results, and argument lists split.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tandrel/tool_support.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState;
struct Library;

/// What a marked call runs: the library its prefix names (null for none), the call text as
/// the library receives it (without the instance marker) and the window number.
struct CallTarget {
    const Library* library;
    Text callText;
    int16_t window;
};

/// The target of the call text `inner` (the text between its markers). A call of a library
/// that takes a window number with an instance marker that holds no 16-bit whole number is a
/// run-time failure.
CallTarget callTargetOf(const Text& inner);

/// The text path of one marked call of an expansion: the run's limits checked, the call run,
/// and the text its place receives; `latest` is the latest result of the expansion.
Text expandMarkedCall(EngineState& state, Value& latest, const Text& inner);

/// `expandMarkedCall` as the replacement of the marker pairs of one expansion.
std::function<Text(const Text&)> markedCallExpansion(EngineState& state, Value& latest);

/// `linha` with every marked library call replaced by its result (`EvalFunc`).
Value expandCalls(EngineState& state, const Text& linha);

/// `expandCalls` on the text path alone, after the length check of `linha`: no prepared calls
/// are looked for.
Value expandCallsAsText(EngineState& state, const Text& linha);

/// Appends the arguments of the parenthesised argument text `linha` to `cArgs`; their count
/// (`get_args`).
int16_t splitArguments(const Text& linha, ArgList& cArgs);

/// How each library call of a compiled line fares against its library's table of functions,
/// smallest marker number first; nothing is run and no box is shown. The calls of the
/// Database and Recordset libraries are checked as they run with those libraries on
/// (`databaseLibrariesOn`) or off.
std::vector<LibraryCallCheck> checkLibraryCalls(const Text& line, bool databaseLibrariesOn);

}  // namespace tandrel
