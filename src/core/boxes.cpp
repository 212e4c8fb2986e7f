// Error boxes and message boxes through the platform.
#include "core/boxes.h"

namespace tandrel {

int showMessageBox(EngineState& state, const Text& text, const Text& title, int style) {
    return state.platform.messageBox(text, title.empty() ? Text(kApplicationTitle) : title, style);
}

void showErrorBox(EngineState& state, const Text& text, const Text& title, BoxIcon icon) {
    ++state.errorBoxesShown;
    state.platform.errorBox(text, title.empty() ? Text(kApplicationTitle) : title,
                            static_cast<int>(icon));
}

}  // namespace tandrel
