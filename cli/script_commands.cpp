// The script-running commands: run a source script, run a compiled script.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "commands.h"
#include "limit_options.h"
#include "sigint_interrupt.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "trace.h"

namespace tandrel::cli {
namespace {

/// The message box style of the failure box: an OK button and the error icon.
constexpr int kErrorBoxStyle = 16;

// Runs `action` on the one file argument, bounded by the limit options; the first Ctrl-C
// interrupts the script.
int withEngine(const Invocation& inv, const char* usage, void (*action)(MainT&, const Text&),
               bool fromSource = false) {
    std::vector<std::string> args = inv.args;
    RunLimits limits;
    std::optional<std::uint64_t> traceLines;
    if (!takeLimitOptions(args, limits) || !takeTraceOption(args, traceLines)) return kExitUsage;
    if (args.size() != 1) {
        std::cerr << "usage: " << usage << "\n";
        return kExitUsage;
    }
    auto platform = chosenPlatform(inv);
    if (!platform) return kExitUsage;
    warnAboutLineEnds(args[0]);
    MainT engine(*platform);
    engine.setLimits(limits);
    std::optional<Tracer> tracer;
    if (traceLines) {
        std::optional<Text> compiledFile;
        if (!fromSource) compiledFile = fromUtf8(args[0]);
        engine.setExecutionObserver(&tracer.emplace(engine, *traceLines, compiledFile));
    }
    try {
        SigintInterrupts sigint(engine);
        action(engine, fromUtf8(args[0]));
    } catch (const Failure& e) {
        if (fromSource) warnAboutMissingIncludes(engine);
        reportScriptFailure(engine, *platform, e);
        return kExitFailure;
    }
    if (fromSource) warnAboutMissingIncludes(engine);
    if (fromSource && reportRefusal(engine)) return kExitRefused;
    platform->waitForWindows();
    return kExitOk;
}

/// FILE:LINE: DESCRIPTION (FILE: DESCRIPTION before any line ran), then the statement
/// indented on a line of its own; "tandrel: DESCRIPTION" when no file is known.
std::string failureReport(const MainT& engine, const std::exception& failure,
                          const std::string* scriptName) {
    std::optional<SourceLine> place = engine.lastFailureLocation();
    std::string file = scriptName ? *scriptName : place ? toUtf8(place->file) : std::string();
    if (file.empty()) return std::string("tandrel: ") + failure.what();
    std::string report = file;
    if (place && place->line > 0) report += ":" + std::to_string(place->line);
    report += std::string(": ") + failure.what();
    std::string statement = place ? trimmedBlanks(toUtf8(place->text)) : std::string();
    if (!statement.empty()) report += "\n    " + statement;
    return report;
}

}  // namespace

std::string trimmedBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void reportScriptFailure(const MainT& engine, Platform& platform, const std::exception& failure,
                         const std::string* scriptName) {
    std::string report = failureReport(engine, failure, scriptName);
    std::cerr << report << "\n";
    if (isDesktop(platform)) platform.messageBox(fromUtf8(report), u"Tandrel", kErrorBoxStyle);
}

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
    return withEngine(inv, "tandrel runc [--max-steps N] [--timeout SECONDS] FILE.wj",
                      [](MainT& e, const Text& file) { e.RunC(file); });
}

int runCommand(const Invocation& inv) {
    return withEngine(
        inv, "tandrel run [--max-steps N] [--timeout SECONDS] FILE.wccj",
        [](MainT& e, const Text& file) { e.Run(file); }, true);
}

}  // namespace tandrel::cli
