// The libraries by prefix, and running a call text in the library its prefix names.
#include "lib/library_registry.h"

#include "lib/library.h"

namespace tandrel {
namespace {

// Database. and Recordset. calls name a window but run nothing; Application. calls run nothing.
constexpr Library kLibraries[] = {
    {u"System.", systemEntries, nullptr, false, nullptr},
    {u"String.", stringEntries, nullptr, false, nullptr},
    {u"Printer.", nullptr, printerAnswer, false, nullptr},
    {u"Application.", nullptr, nullptr, false, nullptr},
    {u"Numeric.", numericEntries, nullptr, false, nullptr},
    {u"Form.", formEntries, nullptr, true, applyWindowProperty},
    {u"Database.", nullptr, nullptr, true, nullptr},
    {u"Recordset.", nullptr, nullptr, true, nullptr},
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
