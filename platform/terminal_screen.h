// What the terminal backend writes: the lines of boxes and of script windows, made safe for a
// terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/message_box_rules.h"
#include "tandrel/value.h"

namespace tandrel::terminal {

/// `text` as UTF-8 with every control character but tab written as "^X" (ESC as "^["), so a
/// script's text can never drive the terminal.
std::string printable(std::u16string_view text);
/// The lines of a box text, split at CR LF, LF and CR, each made printable.
std::vector<std::string> textLines(const Text& text);

/// "+-- message: TITLE (ICON)"; without the parenthesis when the box has no icon.
std::string messageHeader(const Text& title, MessageIcon icon);
/// "| [(Y)es]  (N)o   (C)ancel    Enter: Yes  Esc: Cancel": the buttons in the order of the
/// set, the one at `selected` in brackets, then what Enter and Escape answer.
std::string buttonRow(const MessageBoxStyle& style, std::size_t selected);
/// "+-- answer: NAME".
std::string answerLine(int code);

/// "+-- input: TITLE".
std::string inputHeader(const Text& title);
/// "| > TEXT", the line being edited.
std::string inputRow(const Text& typed);
/// What replaces `previous` (the row last written, the cursor at its end) by `row` on a
/// terminal `columns` wide: up over the rows a long `previous` wrapped onto, then clear to the
/// end of the screen. A width of 0 (unknown) counts as one row.
std::string rewriteRow(const std::string& previous, const std::string& row, int columns);

/// "[window N "CAPTION"] WHAT": one action of a script window.
std::string windowLine(int number, const Text& caption, std::string_view what);

}  // namespace tandrel::terminal
