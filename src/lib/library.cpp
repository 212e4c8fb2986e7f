// Dispatch of a call text to the matching function entry of a library, with the common messages.
#include "lib/library.h"

#include "engine/boxes.h"

namespace tandrel {
namespace {

bool matches(const LibraryEntry& entry, const Text& callText) {
    std::u16string_view text(entry.text);
    if (entry.prefix) return std::u16string_view(callText).substr(0, text.size()) == text;
    return callText == text;
}

}  // namespace

Value runLibrary(MainT& engine, std::span<const LibraryEntry> entries, const Text& callText,
                 int16_t instance) {
    for (const LibraryEntry& entry : entries) {
        if (!matches(entry, callText)) continue;
        ArgList args;
        if (entry.prefix) {
            std::size_t open = std::u16string_view(entry.text).size() - 1;
            int16_t count = engine.get_args(callText.substr(open), args);
            if (count < entry.minArgs || count > entry.maxArgs) {
                showErrorBox(engine.state(), u"Argumentos inválidos: '" + callText + u"'",
                             kTitleTandrelError, BoxIcon::Error);
                return entry.wrongCount();
            }
        }
        return entry.routine(LibraryCall{engine, callText, args, instance});
    }
    showErrorBox(engine.state(), u"Método não existente: " + callText, kTitleErro, BoxIcon::Error);
    return Value(kErrorValue);
}

}  // namespace tandrel
