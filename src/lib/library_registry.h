// The one registry of the libraries: each prefix, its table of functions, and whether its
// calls name a window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tandrel/value.h"

namespace tandrel {

class MainT;
struct LibraryEntry;

/// A library as scripts name it by its prefix.
struct Library {
    /// "System." and so on, with the dot.
    std::u16string_view prefix;
    /// Its table of functions; null for a library without one.
    std::span<const LibraryEntry> (*entries)();
    /// The answer to every call of a library that answers without a table (Printer); null
    /// when the calls of the prefix run nothing.
    Value (*answer)(const Text& callText);
    /// Whether its calls name a window with an instance marker ("Form.¢2¤.caption()").
    bool takesWindowNumber;
};

/// Every library prefix, in the order the precompiler brackets them (which decides nothing
/// but the order of bracketing).
std::span<const Library> libraries();

/// The library of `prefix` (with its dot); null for a prefix that names none.
const Library* findLibrary(std::u16string_view prefix);

/// Runs `callText` in `library`: its table's matching function with window `window`, or the
/// answer of a library without a table; empty when the library's calls run nothing.
std::optional<Value> runLibraryCall(MainT& engine, const Library& library, const Text& callText,
                                    int16_t window);

}  // namespace tandrel
