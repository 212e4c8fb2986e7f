// The terminal backend: boxes and script windows on the controlling terminal, so that they
// work while standard input and output carry something else (as in `tandrel serve`).
#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"

namespace tandrel {

/// Shows message boxes and input boxes on /dev/tty and answers them from its keyboard;
/// writes every action of a script window there as one marked line.
class TerminalPlatform : public EnvironmentPlatform {
public:
    /// Opens the controlling terminal; empty when the process has none.
    static std::unique_ptr<TerminalPlatform> open();
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    /// Writes the title, icon word, text and buttons (the default one marked) and waits for
    /// a key: a button's letter, Enter for the marked button, Escape where the set allows it;
    /// Tab and the arrow keys move the mark. Fails when the terminal closes first.
    int messageBox(const Text& text, const Text& title, int style) override;
    /// Writes the title and prompt and edits one line: Enter accepts it, Escape cancels (the
    /// empty text), Backspace removes a character, Ctrl-U the whole line. Fails when the
    /// terminal closes first.
    Text inputBox(const Text& prompt, const Text& title) override;
    /// A window whose every action is written as a line "[window N "CAPTION"] ...".
    std::unique_ptr<ScriptWindow> createWindow(int number) override;

    /// Writes `line` and a line end to the terminal.
    void writeLine(const std::string& line);

private:
    explicit TerminalPlatform(int fd) : fd_(fd) {}
    void write(const std::string& bytes);
    /// The terminal's width in columns; 0 when it cannot tell.
    int columns() const;

    int fd_;
};

}  // namespace tandrel
