// Error boxes and message boxes through the platform.
#include "core/boxes.h"

#include "core/text_ops.h"

namespace tandrel {

// Sends the engine's boxes to the platform held in the engine state, filling in the application
// title where a caller gives none. showNumberedError picks its text from a table and goes through
// showErrorBox, so its boxes add to errorBoxesShown. showMessageBox calls the platform directly
// and leaves that count alone.
int showMessageBox(EngineState& state, const Text& text, const Text& title, int style) {
    return state.platform.messageBox(text, title.empty() ? Text(kApplicationTitle) : title, style);
}

void showErrorBox(EngineState& state, const Text& text, const Text& title, BoxIcon icon) {
    // The count goes up before the platform call, so it already includes this box while that call
    // runs.
    ++state.errorBoxesShown;
    state.platform.errorBox(text, title.empty() ? Text(kApplicationTitle) : title,
                            static_cast<int>(icon));
}

void showNumberedError(EngineState& state, int16_t n, int16_t linha) {
    struct Row {
        const char16_t* text;
        const char16_t* title;
        bool withLine;
    };
    // Number 2 has no message of its own: it shows the same box as any unknown number.
    static constexpr Row kInvalid{u"Invalid error number!!", u"Self-Error", false};
    static constexpr Row kRows[] = {
        {u"'(' or ')' Expected at line ", u"Error", true},
        kInvalid,
        {u"Invalid arguments at line ", u"Error", true},
        {u"Variable not found at line: ", u"Error", true},
        {u"Invalid variable name at line: ", u"Error", true},
        {u"Error in formula at line: ", u"Error", true},
        {u"Type mismatch at line: ", u"Error", true},
        {u"A instância do form deve ser aberta com o método 'open'", u"Erro", false},
        {u"Propriedade não encontrada: ", u"Error", true},
    };
    // Row n - 1 belongs to number n, so the test must keep to the table's nine rows: 0 or 10 would
    // index outside it.
    const Row& row = (n >= 1 && n <= 9) ? kRows[n - 1] : kInvalid;
    Text text = row.text;
    if (row.withLine) text += decimalText(linha);
    showErrorBox(state, text, row.title, BoxIcon::None);
}

}  // namespace tandrel
