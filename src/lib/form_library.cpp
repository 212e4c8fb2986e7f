// The Form and Printer libraries, and the window effect of storing "Form." properties.
#include <string>

#include "core/compiled_format.h"
#include "core/numbers.h"
#include "core/state.h"
#include "eval/expression.h"
#include "lib/frm_base.h"
#include "lib/library.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

// The window table's lookup: a number the table does not reach is a run-time failure (only
// "Form.open()" makes the table larger); an empty slot gets a new window, loaded but hidden.
frmBase& scriptWindow(EngineState& state, int number) {
    auto& table = state.frmTable;
    if (number < 0 || static_cast<std::size_t>(number) >= table.size())
        throw Failure("Subscript out of range: script window " + std::to_string(number) +
                      (table.empty() ? std::string(" does not exist; no window has been opened")
                                     : " is beyond the window table, whose last window is " +
                                           std::to_string(table.size() - 1)) +
                      " (windows are opened with Form.open())");
    auto& slot = table[static_cast<std::size_t>(number)];
    if (!slot) slot = std::make_unique<frmBase>(state.platform, number);
    return *slot;
}

frmBase& callWindow(const LibraryCall& call) { return scriptWindow(call.state, call.instance); }

Value windowNumber(const LibraryCall& call) { return Value::number(call.instance); }

// Grows the table to reach slot n (new slots stay empty, existing windows keep theirs).
Value open(const LibraryCall& call) {
    auto& table = call.state.frmTable;
    if (call.instance >= 0 && static_cast<std::size_t>(call.instance) >= table.size())
        table.resize(static_cast<std::size_t>(call.instance) + 1);
    callWindow(call).show();
    return windowNumber(call);
}

Value close(const LibraryCall& call) {
    callWindow(call).hide();
    return windowNumber(call);
}

Value caption(const LibraryCall& call) { return literalOf(callWindow(call).caption()); }

// Only the window changes: the caption property keeps the value last stored by set_prp.
Value setCaption(const LibraryCall& call) {
    frmBase& window = callWindow(call);
    window.setCaption(argumentText(call, 0));
    return windowNumber(call);
}

Value print(const LibraryCall& call) {
    frmBase& window = callWindow(call);
    window.print(argumentText(call, 0));
    return windowNumber(call);
}

constexpr LibraryEntry kFormEntries[] = {
    {u"Form.open()", false, 0, 0, open, emptyResult},
    {u"Form.close()", false, 0, 0, close, emptyResult},
    {u"Form.caption()", false, 0, 0, caption, emptyResult},
    {u"Form.caption(", true, 1, 1, setCaption, emptyResult},
    {u"Form.print(", true, 1, 1, print, emptyResult},
};

// The window number of a property name: the number between the first "¢" and the first "¤"
// when it has both, else 1.
int16_t propertyWindowNumber(const Text& nome, const NumberFormat& format) {
    std::size_t open = nome.find(kInstanceMarker.open);
    std::size_t close = nome.find(kInstanceMarker.close);
    if (open == Text::npos || close == Text::npos) return 1;
    if (close < open)
        throw Failure("Invalid procedure call: the instance marker of '" + toUtf8(nome) +
                      "' closes before it opens");
    return toInt16(readLocaleNumber(nome.substr(open + 1, close - open - 1), format));
}

bool endsWith(const Text& text, std::u16string_view suffix) {
    return text.size() >= suffix.size() &&
           std::u16string_view(text).substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// The suffix tests are case-sensitive: "Form.Caption" only stores. The caption is the value
// evaluated once more (a quoted text shows without its quotes); sizes are the value read as
// a single-precision number in the user's locale.
void applyWindowProperty(EngineState& state, const Text& nome, const Text& valor) {
    NumberFormat format = state.numberFormat();
    int16_t number = propertyWindowNumber(nome, format);
    if (endsWith(nome, u".caption")) {
        frmBase& window = scriptWindow(state, number);
        window.setCaption(evaluateUnquoted(state, valor));
    } else if (endsWith(nome, u".width")) {
        frmBase& window = scriptWindow(state, number);
        window.setWidth(readLocaleSingle(valor, format));
    } else if (endsWith(nome, u".height")) {
        frmBase& window = scriptWindow(state, number);
        window.setHeight(readLocaleSingle(valor, format));
    }
}

std::span<const LibraryEntry> formEntries() { return kFormEntries; }

Value printerAnswer(const Text& callText) {
    return Value::number(callText == u"Printer.()" ? -1 : 0);
}

}  // namespace tandrel
