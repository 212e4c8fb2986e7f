// The one registry of the libraries: each prefix, its table of functions, and whether its
// calls name a window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;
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
    /// What storing a property of the library's name does before the store (a "Form."
    /// property changes a window); null for none.
    void (*propertyEffect)(EngineState& state, const Text& name, const Text& value);
    /// For a library a host or the user turns on: whether it is on in this engine. Off, its
    /// calls run nothing, as those of a prefix without a table. Null for a library always on.
    bool (*isOn)(EngineState& state) = nullptr;
};

/// Every library prefix, in the order the precompiler brackets them (which decides nothing
/// but the order of bracketing).
std::span<const Library> libraries();

/// The library of `prefix` (with its dot); null for a prefix that names none.
const Library* findLibrary(std::u16string_view prefix);

/// Runs `callText` in `library`: its table's matching function with window `window`, or the
/// answer of a library without a table; empty when the library's calls run nothing (also
/// when it is turned off).
std::optional<Value> runLibraryCall(EngineState& state, const Library& library,
                                    const Text& callText, int16_t window);

/// The property effect of the library whose prefix begins `name`, if it has one: the hook
/// the property store calls before it stores.
void applyPropertyEffect(EngineState& state, const Text& name, const Text& value);

}  // namespace tandrel
