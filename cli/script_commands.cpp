// The script-running commands: run a source script, run a compiled script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "commands.h"
#include "limit_options.h"
#include "platform/terminal_screen.h"
#include "script_arguments.h"
#include "sigint_interrupt.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"
#include "tool_engine.h"
#include "trace.h"

namespace tandrel::cli {
namespace {

/// The message box style of the failure box: an OK button and the error icon.
constexpr int kErrorBoxStyle = 16;
/// The options of run and runc that take the next argument as their value.
constexpr std::string_view kValueOptions[] = {"--max-steps", "--timeout", "--encoding", "--set",
                                              "--enable"};
/// The script argument that stands for standard input, and its name in messages.
constexpr std::string_view kStandardInputArgument = "-";
constexpr char16_t kStandardInputName[] = u"<stdin>";
/// Folders that packages install into: a script there is the system's, and running it writes
/// nothing beside it, whoever runs it.
constexpr std::string_view kSystemFolders[] = {"/usr/",    "/etc/",  "/opt/",    "/bin/",
                                               "/sbin/",   "/lib/",  "/lib32/",  "/lib64/",
                                               "/libx32/", "/boot/", "/var/lib/"};

/// The command line of run and runc: the options, the script, and the script's own arguments.
struct ScriptCommandLine {
    std::vector<std::string> options;
    std::string script;
    std::vector<std::string> arguments;
};

/// Splits the arguments at the script: the options stand before it ("--" ends them), and
/// everything after it is the script's, also what looks like an option.
std::optional<ScriptCommandLine> splitAtScript(const std::vector<std::string>& args) {
    ScriptCommandLine line;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == kStandardInputArgument || !arg.starts_with("-")) break;
        line.options.push_back(arg);
        bool takesValue = std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) !=
                          std::end(kValueOptions);
        if (takesValue && i + 1 < args.size()) line.options.push_back(args[++i]);
    }
    if (i >= args.size()) return std::nullopt;
    line.script = args[i];
    line.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
    return line;
}

/// What the options of a run ask for.
struct RunOptions {
    RunLimits limits;
    std::optional<std::uint64_t> traceLines;
    SourceReading reading = kEditorSourceReading;
    std::vector<NamedValue> variables;
    bool databaseEnabled = false;
};

std::optional<RunOptions> runOptions(std::vector<std::string> options, bool fromSource) {
    RunOptions run;
    if (!takeLimitOptions(options, run.limits) || !takeTraceOption(options, run.traceLines) ||
        (fromSource && !takeEncodingOption(options, run.reading)) ||
        !takeSetOptions(options, run.variables) || !takeEnableOption(options, run.databaseEnabled))
        return std::nullopt;
    if (!options.empty()) {
        std::cerr << "tandrel: unknown option " << terminalSafe(options.front()) << "\n";
        return std::nullopt;
    }
    return run;
}

bool inSystemFolder(const std::filesystem::path& file) {
    std::error_code ec;
    std::string path =
        std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec).string();
    return std::any_of(std::begin(kSystemFolders), std::end(kSystemFolders),
                       [&](std::string_view folder) { return path.starts_with(folder); });
}

/// Whether this process may write into `folder`, and its mode bits allow writing at all: a
/// folder made read-only for everyone stays so, also for root.
bool isWritableFolder(const std::filesystem::path& folder) {
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && (status.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

/// Whether `run` may write the compiled script of `source` beside it: the source is named as
/// a source script (so the compiled name differs), and its folder is the user's to write.
/// Otherwise the script is compiled in memory, with a word on standard error when the user
/// may have expected the file.
bool compiledScriptGoesBeside(const MainT& engine, const std::string& source) {
    Text compiled = compiledNameFor(engine, fromUtf8(source));
    if (compiled == fromUtf8(source)) return false;
    // A missing source is the precompiler's to refuse, as Run refuses it.
    std::error_code missing;
    if (!std::filesystem::exists(source, missing)) return true;
    std::filesystem::path folder = std::filesystem::path(source).parent_path();
    if (folder.empty()) folder = ".";
    const char* why = nullptr;
    if (inSystemFolder(source))
        why = "it is in a folder of the system";
    else if (!isWritableFolder(folder))
        why = "its folder cannot be written to";
    if (!why) return true;
    std::cerr << "tandrel: " << terminalSafe(toUtf8(compiled)) << " is not written beside "
              << terminalSafe(source) << " (" << why << "); the script is compiled in memory\n";
    return false;
}

/// The script piped on standard input, read as a source file is: at most kMaxScriptFileBytes
/// (a longer one could only fail the join after filling the memory); none when it is longer.
std::optional<std::string> standardInput() {
    std::string bytes;
    char block[65536];
    while (std::cin.read(block, sizeof block) || std::cin.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(std::cin.gcount()));
        if (bytes.size() > kMaxScriptFileBytes) {
            std::cerr << "tandrel: the script on standard input has more than the "
                      << kMaxScriptFileBytes << " bytes a source may have\n";
            return std::nullopt;
        }
    }
    return bytes;
}

/// Runs the script of the command line (a source script when `fromSource`, else a compiled
/// one), bounded by the limit options, with its arguments; the first Ctrl-C interrupts it.
int runScriptCommand(const Invocation& inv, const char* usage, bool fromSource) {
    std::optional<ScriptCommandLine> line = splitAtScript(inv.args);
    if (!line) {
        std::cerr << "usage: " << usage << "\n";
        return kExitUsage;
    }
    std::optional<RunOptions> options = runOptions(line->options, fromSource);
    if (!options) return kExitUsage;
    auto properties = argumentProperties(line->script, line->arguments);
    if (!properties) return kExitUsage;
    auto platform = chosenPlatform(inv);
    if (!platform) return kExitUsage;
    bool fromStandardInput = fromSource && line->script == kStandardInputArgument;
    std::optional<std::string> sourceBytes;
    if (fromStandardInput) {
        sourceBytes = standardInput();
        if (!sourceBytes) return kExitFailure;
    } else {
        if (!acceptScriptFile(line->script)) return kExitUsage;
        if (!fromSource) warnAboutLineFeeds(line->script);
    }
    MainT engine(*platform);
    prepareToolEngine(engine, options->reading, inv.databaseEnabled || options->databaseEnabled);
    engine.setLimits(options->limits);
    engine.setStartingValues(std::move(options->variables), std::move(*properties));
    Text file = fromStandardInput ? Text(kStandardInputName) : fromUtf8(line->script);
    std::optional<Tracer> tracer;
    if (options->traceLines) {
        std::optional<Text> compiledFile;
        if (!fromSource) compiledFile = file;
        setExecutionObserver(engine, &tracer.emplace(engine, *options->traceLines, compiledFile));
    }
    try {
        SigintInterrupts sigint(engine);
        if (!fromSource)
            engine.RunC(file);
        else if (!fromStandardInput && compiledScriptGoesBeside(engine, line->script))
            engine.Run(file);
        else
            runInMemory(engine, file, sourceBytes ? &*sourceBytes : nullptr);
    } catch (const Failure& e) {
        if (fromSource) warnAboutMissingIncludes(engine);
        if (fromSource && reportUnreadableSource(engine)) return kExitUsage;
        reportScriptFailure(engine, *platform, e);
        return kExitFailure;
    }
    if (fromSource) warnAboutMissingIncludes(engine);
    if (fromSource && reportRefusal(engine)) return kExitRefused;
    platform->waitForWindows();
    return errorBoxesShown(engine) > 0 ? kExitErrorBoxes : kExitOk;
}

}  // namespace

/// FILE:LINE: DESCRIPTION (FILE: DESCRIPTION before any line ran), then the statement
/// indented on a line of its own; "tandrel: DESCRIPTION" when no file is known.
std::string failureReport(const MainT& engine, const std::exception& failure,
                          const std::string* scriptName) {
    std::optional<SourceLine> place = lastFailureLocation(engine);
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
    return true;
}

void warnAboutLineFeeds(const std::string& file) {
    std::string bytes;
    try {
        bytes = readOrdinaryFile(file, kMaxScriptFileBytes);
    } catch (const Failure&) {
        return;  // the command itself reports a file it cannot read, in its own way
    }
    for (std::size_t lf = bytes.find('\n'); lf != std::string::npos;
         lf = bytes.find('\n', lf + 1)) {
        if (lf == 0 || bytes[lf - 1] != '\r') {
            std::cerr << "tandrel: warning: " << terminalSafe(file)
                      << " has lines that end without CR; compiled scripts have CR LF line ends, "
                         "so those lines are read as one (convert with: sed -i 's/$/\\r/' FILE)\n";
            return;
        }
    }
}

void reportFailure(const std::exception& failure) {
    std::cerr << "tandrel: " << terminalSafe(failure.what()) << "\n";
}

std::string terminalSafe(std::string_view utf8) { return terminal::printable(fromUtf8(utf8)); }

int runcCommand(const Invocation& inv) {
    return runScriptCommand(inv, "tandrel runc [OPTIONS] FILE.wj [ARG...]", false);
}

int runCommand(const Invocation& inv) {
    return runScriptCommand(inv, "tandrel run [OPTIONS] SCRIPT|- [ARG...]", true);
}

}  // namespace tandrel::cli
