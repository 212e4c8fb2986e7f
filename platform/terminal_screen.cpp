// The lines the terminal backend writes.
#include "platform/terminal_screen.h"

namespace tandrel::terminal {
namespace {

// Builds the strings for boxes and script windows and leaves writing them to the caller. Titles,
// captions and typed text pass through printable, but windowLine appends `what` as given, so its
// caller must make that part printable first. rewriteRow relies on `previous` being exactly the
// row on the screen, because its width decides how far up the cursor moves.
bool isControl(char16_t c) { return (c < 0x20 && c != u'\t') || (c >= 0x7F && c < 0xA0); }

}  // namespace

std::string printable(std::u16string_view text) {
    std::string out;
    std::size_t start = 0;
    // Runs one step past the end, so the final stretch of plain characters is converted by the
    // same code as those before a control character.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isControl(text[i])) continue;
        out += toUtf8(text.substr(start, i - start));
        if (i < text.size()) {
            char16_t c = text[i];
            out += '^';
            // Adding 0x40 turns 0x09 to 0x1F style codes into their caret form, so 0x1B becomes
            // "^["; 0x7F to 0x9F all become "^?".
            out += c < 0x20 ? static_cast<char>(c + 0x40) : '?';
        }
        start = i + 1;
    }
    return out;
}

std::vector<std::string> textLines(const Text& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The extra step at the end makes an empty text one empty line, and "a\r\n" the two lines "a"
    // and "".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        lines.push_back(printable(std::u16string_view(text).substr(start, i - start)));
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    return lines;
}

std::string messageHeader(const Text& title, MessageIcon icon) {
    std::string header = "+-- message: " + printable(title);
    if (icon != MessageIcon::None) header += " (" + std::string(iconName(icon)) + ")";
    return header;
}

std::string buttonRow(const MessageBoxStyle& style, std::size_t selected) {
    std::string row = "|";
    for (std::size_t i = 0; i < style.buttons.size(); ++i) {
        std::string_view name = buttonName(style.buttons[i]);
        std::string label =
            "(" + std::string(name.substr(0, 1)) + ")" + std::string(name.substr(1));
        // Both forms add three characters, so the labels stay in place when the mark moves.
        row += i == selected ? " [" + label + "]" : "  " + label + " ";
    }
    int enterCode = style.buttons[selected < style.buttons.size() ? selected : 0];
    row += "    Enter: " + std::string(buttonName(enterCode));
    if (style.escapeCode != 0) row += "  Esc: " + std::string(buttonName(style.escapeCode));
    return row;
}

std::string answerLine(int code) { return "+-- answer: " + std::string(buttonName(code)); }

std::string inputHeader(const Text& title) { return "+-- input: " + printable(title); }

std::string inputRow(const Text& typed) { return "| > " + printable(typed); }

// Rows are counted in code points: the UTF-8 continuation bytes take no column.
std::string rewriteRow(const std::string& previous, const std::string& row, int columns) {
    std::size_t width = 0;
    for (char c : previous)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
    // Rounds up: 85 characters on 40 columns fill three rows, so the cursor goes up two.
    std::size_t rows = columns > 0 && width > 0 ? (width + columns - 1) / columns : 1;
    std::string out = rows > 1 ? "\x1b[" + std::to_string(rows - 1) + "A" : "";
    return out + "\r\x1b[J" + row;
}

std::string windowLine(int number, const Text& caption, std::string_view what) {
    return "[window " + std::to_string(number) + " \"" + printable(caption) + "\"] " +
           std::string(what);
}

}  // namespace tandrel::terminal
