// The script-running commands: run a source script, run a compiled script.
#include <iostream>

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

void reportFailure(const std::exception& failure) {
    std::cerr << "tandrel: " << failure.what() << "\n";
}

int runcCommand(const Invocation& inv) {
    return withEngine(inv, "tandrel runc FILE.wj", [](MainT& e, const Text& file) { e.RunC(file); });
}

int runCommand(const Invocation& inv) {
    return withEngine(inv, "tandrel run FILE.wccj", [](MainT& e, const Text& file) { e.Run(file); },
                      true);
}

}  // namespace tandrel::cli
