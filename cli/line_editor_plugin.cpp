// The entry point of the line editor plugin, over libedit's readline interface.
#include <editline/readline.h>

#include <cstdlib>

#include "line_editor.h"

namespace {

void start() {
    using_history();
    // libedit leaves SIGINT to the program: the repl drops the entry being typed.
    rl_catch_signals = 0;
}

char* readLine(const char* prompt) { return readline(prompt); }

void release(char* line) { std::free(line); }

void remember(const char* line) { add_history(line); }

constexpr LineEditor kEditor{start, readLine, release, remember};

}  // namespace

extern "C" const LineEditor* tandrel_line_editor() { return &kEditor; }
