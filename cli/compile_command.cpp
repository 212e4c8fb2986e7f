// The compile command: precompile a source script without running it.
#include <iostream>

#include "commands.h"

namespace tandrel::cli {

int compileCommand(const Invocation&) {
    std::cerr << "tandrel: compile is not available yet\n";
    return kExitUsage;
}

}  // namespace tandrel::cli
