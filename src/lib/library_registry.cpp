// The libraries by prefix, and running a call text in the library its prefix names.
#include "lib/library_registry.h"

#include "lib/library.h"

namespace tandrel {
namespace {

// Database. and Recordset. calls name a window but run nothing; Application. calls run nothing.
constexpr Library kLibraries[] = {
    {u"System.", systemEntries, nullptr, false},
    {u"String.", stringEntries, nullptr, false},
    {u"Printer.", nullptr, printerAnswer, false},
    {u"Application.", nullptr, nullptr, false},
    {u"Numeric.", numericEntries, nullptr, false},
    {u"Form.", formEntries, nullptr, true},
    {u"Database.", nullptr, nullptr, true},
    {u"Recordset.", nullptr, nullptr, true},
};

}  // namespace

std::span<const Library> libraries() { return kLibraries; }

const Library* findLibrary(std::u16string_view prefix) {
    for (const Library& library : kLibraries)
        if (library.prefix == prefix) return &library;
    return nullptr;
}

// A library without a window number runs its functions with window 1.
std::optional<Value> runLibraryCall(MainT& engine, const Library& library, const Text& callText,
                                    int16_t window) {
    if (library.entries) return runLibrary(engine, library.entries(), callText, window);
    if (library.answer) return library.answer(callText);
    return std::nullopt;
}

}  // namespace tandrel
