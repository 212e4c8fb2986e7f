// The common shape of the library routines: a table of function entries and the two messages.
#pragma once

#include <cstdint>
#include <span>

#include "tandrel/engine.h"

namespace tandrel {

/// What a routine receives when its entry matches: the engine, the call text as received,
/// the raw argument texts (not evaluated: a function evaluates each when it uses it) and the
/// window number (1 for libraries that have none).
struct LibraryCall {
    MainT& engine;
    const Text& callText;
    const ArgList& args;
    int16_t instance;
};

/// One function of a library. An exact entry matches only the whole call text; a prefix
/// entry ends in "(" and matches a call text that begins with it.
struct LibraryEntry {
    const char16_t* text;
    bool prefix;
    int16_t minArgs;
    int16_t maxArgs;
    Value (*routine)(const LibraryCall& call);
    /// The result when the argument count is not accepted (shown with "Argumentos inválidos: ").
    Value (*wrongCount)();
};

/// Runs the first entry of `entries` that matches `callText` (entries exclude one another).
/// No match: the "Método não existente: " box and the quoted "#ERROR#". A prefix entry's
/// argument text (from its "(" to the end) is split with `get_args`; a count outside
/// [minArgs, maxArgs] gives the "Argumentos inválidos: " box and the entry's wrong-count
/// result.
Value runLibrary(MainT& engine, std::span<const LibraryEntry> entries, const Text& callText,
                 int16_t instance);

/// The empty value, the usual wrong-count result.
inline Value emptyResult() { return {}; }

/// `text` between double quotes: a text result becomes a text literal in the line.
inline Value quoted(const Text& text) { return Value(u"\"" + text + u"\""); }

/// The error value that stands in for a call no entry matches.
inline constexpr char16_t kErrorValue[] = u"\"#ERROR#\"";

}  // namespace tandrel
