// The script-running commands: run a source script, run a compiled script.
#include <fstream>
#include <iostream>
#include <iterator>

#include "commands.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

int withEngine(const Invocation& inv, const char* usage, void (*action)(MainT&, const Text&),
               bool refusable = false) {
    if (inv.args.size() != 1) {
        std::cerr << "usage: " << usage << "\n";
        return kExitUsage;
    }
    auto platform = chosenPlatform(inv);
    if (!platform) return kExitUsage;
    warnAboutLineEnds(inv.args[0]);
    MainT engine(*platform);
    try {
        action(engine, fromUtf8(inv.args[0]));
    } catch (const Failure& e) {
        reportFailure(e);
        return kExitFailure;
    }
    if (refusable && reportRefusal(engine)) return kExitRefused;
    platform->waitForWindows();
    return kExitOk;
}

}  // namespace

void warnAboutLineEnds(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char previous = 0;
    for (std::istreambuf_iterator<char> it(in), end; it != end; previous = *it, ++it) {
        if (*it == '\n' && previous != '\r') {
            std::cerr << "tandrel: warning: " << file
                      << " has lines that end without CR; script files have CR LF line ends, so "
                         "those lines are read as one (convert with: sed -i 's/$/\\r/' FILE)\n";
            return;
        }
    }
}

void reportFailure(const std::exception& failure) {
    std::cerr << "tandrel: " << failure.what() << "\n";
}

int runcCommand(const Invocation& inv) {
    return withEngine(inv, "tandrel runc FILE.wj",
                      [](MainT& e, const Text& file) { e.RunC(file); });
}

int runCommand(const Invocation& inv) {
    return withEngine(
        inv, "tandrel run FILE.wccj", [](MainT& e, const Text& file) { e.Run(file); }, true);
}

}  // namespace tandrel::cli
