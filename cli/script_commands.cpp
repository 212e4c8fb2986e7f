// The script-running commands: run a source script, run a compiled script.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "commands.h"
#include "limit_options.h"
#include "platform/terminal_screen.h"
#include "sigint_interrupt.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"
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
    if (!acceptScriptFile(args[0])) return kExitUsage;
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
    std::string description = terminalSafe(failure.what());
    if (file.empty()) return "tandrel: " + description;
    std::string report = terminalSafe(file);
    if (place && place->line > 0) report += ":" + std::to_string(place->line);
    report += ": " + description;
    std::string statement = place ? trimmedBlanks(toUtf8(place->text)) : std::string();
    if (!statement.empty()) report += "\n    " + terminalSafe(statement);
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

bool acceptScriptFile(const std::string& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (!ec && !std::filesystem::is_regular_file(status)) {
        std::cerr << "tandrel: " << terminalSafe(file)
                  << " is not an ordinary file: a script must be a file, not a folder, a device "
                     "or a pipe\n";
        return false;
    }
    std::string bytes;
    try {
        bytes = readOrdinaryFile(file, kMaxScriptFileBytes);
    } catch (const Failure&) {
        return true;  // the command itself reports a file it cannot read, in its own way
    }
    for (std::size_t lf = bytes.find('\n'); lf != std::string::npos;
         lf = bytes.find('\n', lf + 1)) {
        if (lf == 0 || bytes[lf - 1] != '\r') {
            std::cerr << "tandrel: warning: " << terminalSafe(file)
                      << " has lines that end without CR; script files have CR LF line ends, so "
                         "those lines are read as one (convert with: sed -i 's/$/\\r/' FILE)\n";
            break;
        }
    }
    return true;
}

void reportFailure(const std::exception& failure) {
    std::cerr << "tandrel: " << terminalSafe(failure.what()) << "\n";
}

std::string terminalSafe(std::string_view utf8) { return terminal::printable(fromUtf8(utf8)); }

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
