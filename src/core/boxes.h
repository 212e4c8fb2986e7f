// The one way the engine shows its error boxes: a text, a title, an icon and an OK button.
#pragma once

#include "core/state.h"
#include "tandrel/value.h"

namespace tandrel {

/// The title a box carries when it has none of its own.
inline constexpr char16_t kApplicationTitle[] = u"TandrelDLL";

/// Titles used by the engine's error boxes.
inline constexpr char16_t kTitleTandrelError[] = u"Tandrel Error";
inline constexpr char16_t kTitleErro[] = u"Erro";

/// Icons of the message box style code.
enum class BoxIcon { None = 0, Error = 16, Question = 32, Warning = 48, Information = 64 };

/// Shows one of the engine's own error boxes, a modal box with an OK button only, and waits
/// until it is closed; counts it. An empty `title` shows the application's title.
void showErrorBox(EngineState& state, const Text& text, const Text& title, BoxIcon icon);

/// Shows a modal message box with the whole style code and returns the button code. An empty
/// `title` shows the application's title.
int showMessageBox(EngineState& state, const Text& text, const Text& title, int style);

/// Shows the numbered error box `n` (1 to 9; any other number shows "Invalid error number!!")
/// with the line number `linha` (`showError`).
void showNumberedError(EngineState& state, int16_t n, int16_t linha);

}  // namespace tandrel
