// The backend for pipes and batch use: boxes as lines of standard output and standard input.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"

namespace tandrel {

/// A message box writes its text to standard output, one block of lines per box; a box with
/// buttons other than OK reads its answer as one line of standard input (a button's name or
/// first letter, in either case, or its code; an empty line or the end of the input answers the
/// default button). An input box reads one line of standard input (the empty text at its end).
/// Prompts go to standard error, and only when standard input is a terminal. The engine's own
/// error boxes go to standard error as "tandrel: TEXT". Script windows write the lines printed
/// on them to standard output and show nothing else.
class StdioPlatform : public EnvironmentPlatform {
public:
    StdioPlatform();

    int messageBox(const Text& text, const Text& title, int style) override;
    void errorBox(const Text& text, const Text& title, int style) override;
    Text inputBox(const Text& prompt, const Text& title) override;
    std::unique_ptr<ScriptWindow> createWindow(int number) override;

private:
    /// The next line of standard input without its line end; empty at the end of the input.
    std::optional<std::string> readLine();

    bool inputIsTerminal_;
};

}  // namespace tandrel
