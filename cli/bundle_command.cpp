// The bundle command and the start-up check for an appended script.
#include <iostream>

#include "commands.h"

namespace tandrel::cli {

int bundleCommand(const Invocation&) {
    std::cerr << "tandrel: bundle is not available yet\n";
    return kExitUsage;
}

std::optional<int> runAppendedScript() { return std::nullopt; }

}  // namespace tandrel::cli
