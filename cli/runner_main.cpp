// The stand-alone runner that bundled programs are made of: it runs the compiled script
// appended to its own file and has none of the tool's commands, so programs stay small.
#include <csignal>
#include <string>
#include <vector>

#include "commands.h"
#include "script_stack.h"

// Without an appended script there is nothing to run, and the runner ends at once with 0.
int main(int argc, char** argv) {
    // A write past the file-size limit then fails with an error the script's run reports,
    // instead of ending the process halfway through.
    std::signal(SIGXFSZ, SIG_IGN);
    return tandrel::cli::onScriptStack([=] {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return tandrel::cli::runAppendedScript(arguments).value_or(tandrel::cli::kExitOk);
    });
}
