// Boxes written to standard output and answered from standard input, one line each.
#include "platform/stdio_platform.h"

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <vector>

#include "platform/message_box_rules.h"
#include "platform/terminal_screen.h"

namespace tandrel {
namespace {

/// The lines of `text` for `out`: split at CR LF, LF and CR, and made printable when `out` is
/// a terminal, which a script's control characters must not drive.
std::vector<std::string> linesFor(const Text& text, int fd) {
    if (::isatty(fd)) return terminal::textLines(text);
    std::vector<std::string> lines;
    Text line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') {
            line += text[i];
            continue;
        }
        lines.push_back(toUtf8(line));
        line.clear();
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    }
    return lines;
}

void writeBlock(std::ostream& out, const Text& text, int fd, const char* prefix = "") {
    for (const std::string& line : linesFor(text, fd)) out << prefix << line << "\n";
    out.flush();
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The button of `style` that `answer` names (its name or first letter in either case, or its
/// code); 0 when it names none. An empty answer is the default button.
int buttonNamed(const MessageBoxStyle& style, const std::string& answer) {
    std::size_t first = answer.find_first_not_of(" \t");
    if (first == std::string::npos) return style.defaultCode();
    std::string word = lowered(answer.substr(first, answer.find_last_not_of(" \t") - first + 1));
    for (int code : style.buttons) {
        std::string name = lowered(std::string(buttonName(code)));
        if (word == name || word == name.substr(0, 1) || word == std::to_string(code)) return code;
    }
    return 0;
}

/// "[Yes/No, Enter: Yes] ", the buttons a box answers with.
std::string buttonPrompt(const MessageBoxStyle& style) {
    std::string prompt = "[";
    for (std::size_t i = 0; i < style.buttons.size(); ++i)
        prompt += (i ? "/" : "") + std::string(buttonName(style.buttons[i]));
    return prompt + ", Enter: " + std::string(buttonName(style.defaultCode())) + "] ";
}

class StdioWindow : public ScriptWindow {
public:
    void show() override {}
    void hide() override {}
    void setCaption(const Text&) override {}
    void setWidth(double) override {}
    void setHeight(double) override {}
    void printLine(const Text& line) override { writeBlock(std::cout, line, STDOUT_FILENO); }
    void addTextBox(const Text&, int, int) override {}
};

}  // namespace

StdioPlatform::StdioPlatform() : inputIsTerminal_(::isatty(STDIN_FILENO) != 0) {}

std::optional<std::string> StdioPlatform::readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int StdioPlatform::messageBox(const Text& text, const Text&, int style) {
    writeBlock(std::cout, text, STDOUT_FILENO);
    MessageBoxStyle decoded = decodeStyle(style);
    if (decoded.buttons.size() == 1) return decoded.defaultCode();
    while (true) {
        if (inputIsTerminal_) std::cerr << buttonPrompt(decoded) << std::flush;
        std::optional<std::string> answer = readLine();
        if (!answer) return decoded.defaultCode();
        if (int code = buttonNamed(decoded, *answer)) return code;
        if (!inputIsTerminal_) {
            std::cerr << "tandrel: '" << terminal::printable(fromUtf8(*answer))
                      << "' names no button of the box; answered "
                      << buttonName(decoded.defaultCode()) << "\n";
            return decoded.defaultCode();
        }
    }
}

void StdioPlatform::errorBox(const Text& text, const Text&, int) {
    writeBlock(std::cerr, text, STDERR_FILENO, "tandrel: ");
}

Text StdioPlatform::inputBox(const Text& prompt, const Text&) {
    if (inputIsTerminal_) {
        std::vector<std::string> lines = terminal::textLines(prompt);
        for (std::size_t i = 0; i < lines.size(); ++i)
            std::cerr << lines[i] << (i + 1 < lines.size() ? "\n" : " ");
        std::cerr << std::flush;
    }
    std::optional<std::string> answer = readLine();
    return answer ? fromUtf8(*answer) : Text();
}

std::unique_ptr<ScriptWindow> StdioPlatform::createWindow(int) {
    return std::make_unique<StdioWindow>();
}

}  // namespace tandrel
