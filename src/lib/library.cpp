// Dispatch of a call text to the matching function entry of a library, with the common messages.
#include "lib/library.h"

#include <cfloat>
#include <cmath>

#include "engine/boxes.h"
#include "engine/numbers.h"

namespace tandrel {
namespace {

bool matches(const LibraryEntry& entry, const Text& callText) {
    std::u16string_view text(entry.text);
    if (entry.prefix) return std::u16string_view(callText).substr(0, text.size()) == text;
    return callText == text;
}

}  // namespace

Text argumentText(const LibraryCall& call, std::size_t index) {
    return call.engine.FormatEval(call.args.at(index));
}

Text argumentValueText(const LibraryCall& call, std::size_t index) {
    return call.engine.Eval2(call.args.at(index)).textForm();
}

double readArgumentNumber(const LibraryCall& call, const Text& text) {
    return readLocaleNumber(text, call.engine.state().numberFormat());
}

float readLocaleSingle(const Text& text, const NumberFormat& format) {
    double value = readLocaleNumber(text, format);
    if (std::fabs(value) > FLT_MAX)
        throw Failure("Overflow: '" + toUtf8(text) + "' does not fit a single-precision number");
    return static_cast<float>(value);
}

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
