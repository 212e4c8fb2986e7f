// The libraries by prefix, and running a call text in the library its prefix names.
#include "lib/library_registry.h"

#include "lib/database_session.h"
#include "lib/library.h"

namespace tandrel {
namespace {

// Database. and Recordset. calls name a window (which they do not use) and run only when the
// host or the user turned them on; Application. calls run nothing.
constexpr Library kLibraries[] = {
    {u"System.", systemEntries, nullptr, false, nullptr, nullptr},
    {u"String.", stringEntries, nullptr, false, nullptr, nullptr},
    {u"Printer.", nullptr, printerAnswer, false, nullptr, nullptr},
    {u"Application.", nullptr, nullptr, false, nullptr, nullptr},
    {u"Numeric.", numericEntries, nullptr, false, nullptr, nullptr},
    {u"Form.", formEntries, nullptr, true, applyWindowProperty, nullptr},
    {u"Database.", databaseEntries, nullptr, true, nullptr, databaseLibrariesOn},
    {u"Recordset.", recordsetEntries, nullptr, true, nullptr, databaseLibrariesOn},
};

}  // namespace

std::span<const Library> libraries() { return kLibraries; }

const Library* findLibrary(std::u16string_view prefix) {
    for (const Library& library : kLibraries)
        if (library.prefix == prefix) return &library;
    return nullptr;
}

// A library without a window number runs its functions with window 1.
std::optional<Value> runLibraryCall(EngineState& state, const Library& library,
                                    const Text& callText, int16_t window) {
    if (library.isOn && !library.isOn(state)) return std::nullopt;
    if (library.entries) return runLibrary(state, library.entries(), callText, window);
    if (library.answer) return library.answer(callText);
    return std::nullopt;
}

void applyPropertyEffect(EngineState& state, const Text& name, const Text& value) {
    for (const Library& library : kLibraries)
        if (name.starts_with(library.prefix) && library.propertyEffect)
            library.propertyEffect(state, name, value);
}

}  // namespace tandrel
