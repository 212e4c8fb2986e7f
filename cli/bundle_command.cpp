// The bundle command and the start-up check for an appended script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "appended_script.h"
#include "commands.h"
#include "companion_files.h"
#include "database/drivers.h"
#include "posix_file.h"
#include "script_arguments.h"
#include "sigint_interrupt.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

namespace fs = std::filesystem;

// The running executable's own file, opened through the system, never through argv[0].
const fs::path kSelf = "/proc/self/exe";
constexpr std::string_view kCompiledExt = ".wj";
constexpr std::string_view kSourceExt = ".wccj";
// The stripped runner that comes with the tool.
constexpr const char* kRunnerFile = "tandrel-runner";

std::string errnoText() { return std::strerror(errno); }

// Why `program` may not be made or replaced, or nothing when it may: it must be absent or an
// ordinary file the user could write (with `force`, any ordinary file). A device, a folder, a
// FIFO or a link is never replaced: writing a program over /dev/null, say, would take the
// device's place.
std::optional<std::string> programDestinationProblem(const fs::path& program, bool force) {
    struct stat status {};
    if (::lstat(program.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return "cannot use " + program.string() + " as the program: " + errnoText();
    }
    if (!S_ISREG(status.st_mode))
        return program.string() +
               " exists and is not an ordinary file; the program must be a new file or an "
               "ordinary file to replace";
    bool writable = (status.st_mode & 0222) != 0 &&
                    ::faccessat(AT_FDCWD, program.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable && !force) return program.string() + " is read-only; give --force to replace it";
    return std::nullopt;
}

// Precompiles `source` into a temporary compiled script and gives its bytes; empty when the
// precompiler refuses the script (the refusal printed by then, and `refusal` the exit status:
// a script that cannot be read as text is a usage error). As for compile, no box waits
// for a click unless --ui names a backend.
std::optional<std::string> precompiled(const fs::path& source, const Invocation& inv,
                                       int& refusal) {
    refusal = kExitRefused;
    auto platform = batchPlatform(inv);
    if (!platform) throw Failure(backendProblem(inv.ui));
    TemporaryFile compiled(kCompiledExt);
    MainT engine(*platform);
    prepareToolEngine(engine);
    bool written = false;
    try {
        written = engine.PreCompiler(fromUtf8(source.string()), fromUtf8(compiled.name()));
    } catch (const Failure&) {
        if (!reportUnreadableSource(engine)) throw;
        refusal = kExitUsage;
        return std::nullopt;
    }
    warnAboutMissingIncludes(engine);
    if (!written) {
        reportRefusal(engine);
        return std::nullopt;
    }
    return readOrdinaryFile(compiled.name());
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

struct BundleArgs {
    fs::path script;
    fs::path program;
    std::optional<fs::path> runner;
    bool force = false;
    bool databaseEnabled = false;
};

// SCRIPT -o PROGRAM [--runner FILE] [--force] [--enable database], the options in any order.
std::optional<BundleArgs> parseBundleArgs(std::vector<std::string> args) {
    BundleArgs parsed;
    if (!takeEnableOption(args, parsed.databaseEnabled)) return std::nullopt;
    bool haveScript = false, haveProgram = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool option = args[i] == "-o" || args[i] == "--runner";
        if (option && i + 1 >= args.size()) return std::nullopt;
        if (args[i] == "--force") {
            parsed.force = true;
        } else if (args[i] == "-o") {
            if (haveProgram) return std::nullopt;
            parsed.program = args[++i];
            haveProgram = true;
        } else if (args[i] == "--runner") {
            if (parsed.runner) return std::nullopt;
            parsed.runner = args[++i];
        } else {
            if (haveScript) return std::nullopt;
            parsed.script = args[i];
            haveScript = true;
        }
    }
    if (!haveScript || !haveProgram) return std::nullopt;
    return parsed;
}

// The runner a program is made of: the one given, else the stripped tandrel-runner that
// comes with the tool, else (with a warning) this whole executable.
fs::path chosenRunner(const std::optional<fs::path>& given) {
    if (given) return *given;
    if (auto runner = companionFile(kRunnerFile)) return *runner;
    std::cerr << "tandrel: warning: " << kRunnerFile
              << " was not found; the program carries this whole executable\n";
    return kSelf;
}

// A plugin the program may load, to be written beside it, where its companion-file lookup
// looks first.
struct PluginCopy {
    fs::path source;
    fs::path destination;
};

// The driver plugins a program made with the Database libraries may load, each to be written
// beside `program` (a plugin already there, as when bundling into the tool's own folder, is
// left as it is); a plugin this tool cannot find is left out with a warning. Empty, and
// `problem` set, when one of them may not be written there.
std::vector<PluginCopy> driverPluginCopies(const fs::path& program, bool force,
                                           std::string& problem) {
    std::vector<PluginCopy> copies;
    for (const DriverPlugin& plugin : kDriverPlugins) {
        fs::path destination = program.parent_path() / plugin.file;
        if (program.filename() == plugin.file) {
            problem = "the program " + program.string() + " would take the place of the " +
                      std::string(plugin.driverName) + " driver it needs beside it";
            return {};
        }
        auto source = companionFile(plugin.file);
        if (!source) {
            std::cerr << "tandrel: warning: " << companionMissing(plugin.file) << "; the program "
                      << "opens " << plugin.driverName
                      << " databases only where it finds that plugin\n";
            continue;
        }
        if (sameFile(*source, destination)) continue;
        if (auto refused = programDestinationProblem(destination, force)) {
            problem = *refused;
            return {};
        }
        copies.push_back({*source, destination});
    }
    return copies;
}

// Writes each plugin beside the program with the same care as the program (never through a
// link, never into the file it replaces, on disk before it takes its place), then says which
// files the program needs beside it.
void writePluginCopies(const std::vector<PluginCopy>& copies) {
    if (copies.empty()) return;
    std::string written;
    for (const PluginCopy& copy : copies) {
        replaceFile(copy.destination, readOrdinaryFile(copy.source), FileKind::program,
                    permissionsOf(copy.source));
        written += (written.empty() ? "" : ", ") + copy.destination.string();
    }
    std::cerr << "tandrel: the program loads its database drivers from beside it: wrote "
              << terminalSafe(written) << "\n";
}

// The stand-alone program's file name, which opens its messages.
std::string programName() {
    std::error_code ec;
    fs::path self = fs::read_symlink(kSelf, ec);
    return ec || self.filename().empty() ? std::string("tandrel") : self.filename().string();
}

// Runs the script on a new engine and its platform, with the Database and Recordset libraries
// on when the program was made with them; a Failure ends it.
int runScript(const AppendedProgram& program, const std::vector<std::string>& arguments) {
    const std::string& script = program.script;
    const char* uiVariable = std::getenv("TANDREL_UI");
    std::string ui = uiVariable ? uiVariable : "";
    auto platform = makePlatform(ui);
    if (!platform) {
        std::cerr << terminalSafe(programName())
                  << ": TANDREL_UI: " << terminalSafe(backendProblem(ui)) << "\n";
        return kExitUsage;
    }
    std::string name = programName();
    auto properties = argumentProperties(name, arguments);
    if (!properties) return kExitUsage;
    MainT engine(*platform);
    giveDatabaseDrivers(engine, program.databaseEnabled);
    engine.setStartingValues({}, std::move(*properties));
    try {
        SigintInterrupts sigint(engine);
        // Run from memory: a file written for it could be replaced by someone else before it
        // is read back. The CR LF is what a file of the script would end with.
        runCompiledScript(engine, script + "\r\n", fromUtf8(name));
    } catch (const Failure& failure) {
        reportScriptFailure(engine, *platform, failure, &name);
        return kExitFailure;
    }
    platform->waitForWindows();
    return errorBoxesShown(engine) > 0 ? kExitErrorBoxes : kExitOk;
}

}  // namespace

int bundleCommand(const Invocation& inv) {
    auto args = parseBundleArgs(inv.args);
    if (!args) {
        std::cerr << "usage: tandrel bundle SCRIPT.wj|SCRIPT.wccj -o PROGRAM [--runner FILE] "
                     "[--force] [--enable database]\n";
        return kExitUsage;
    }
    args->databaseEnabled = args->databaseEnabled || inv.databaseEnabled;
    std::string extension = args->script.extension().string();
    if (extension != kCompiledExt && extension != kSourceExt) {
        std::cerr << "tandrel: the script must be a compiled script (.wj) or a source script "
                     "(.wccj): "
                  << terminalSafe(args->script.string()) << "\n";
        return kExitUsage;
    }
    if (args->runner && !fs::is_regular_file(*args->runner)) {
        std::cerr << "tandrel: the runner " << terminalSafe(args->runner->string())
                  << " is not a file\n";
        return kExitUsage;
    }
    fs::path runner = chosenRunner(args->runner);
    if (sameFile(args->script, args->program) || sameFile(kSelf, args->program) ||
        sameFile(runner, args->program)) {
        std::cerr << "tandrel: the program " << terminalSafe(args->program.string())
                  << " would overwrite the script, the runner or this executable\n";
        return kExitUsage;
    }
    if (auto problem = programDestinationProblem(args->program, args->force)) {
        std::cerr << "tandrel: " << terminalSafe(*problem) << "\n";
        return kExitUsage;
    }
    std::vector<PluginCopy> plugins;
    if (args->databaseEnabled) {
        std::string problem;
        plugins = driverPluginCopies(args->program, args->force, problem);
        if (!problem.empty()) {
            std::cerr << "tandrel: " << terminalSafe(problem) << "\n";
            return kExitUsage;
        }
    }
    if (!acceptScriptFile(args->script.string())) return kExitUsage;
    std::optional<std::string> script;
    if (extension == kSourceExt) {
        int refusal = kExitRefused;
        script = precompiled(args->script, inv, refusal);
        if (!script) {
            if (refusal == kExitRefused)
                std::cerr << "tandrel: the precompiler refused "
                          << terminalSafe(args->script.string()) << "\n";
            return refusal;
        }
    } else {
        warnAboutLineFeeds(args->script.string());
        script = readOrdinaryFile(args->script);
    }
    auto program = bundledProgram(readOrdinaryFile(runner), *script, args->databaseEnabled);
    if (!program) {
        std::cerr << "tandrel: the runner " << runner.string()
                  << " already carries a script; bundle with a plain runner\n";
        return kExitUsage;
    }
    writePluginCopies(plugins);
    replaceFile(args->program, *program, FileKind::program, permissionsOf(args->script));
    return kExitOk;
}

std::optional<int> runAppendedScript(const std::vector<std::string>& arguments) {
    try {
        auto program = appendedProgramOf(kSelf);
        if (!program) return std::nullopt;
        return runScript(*program, arguments);
    } catch (const std::exception& failure) {
        std::cerr << terminalSafe(programName()) << ": " << terminalSafe(failure.what()) << "\n";
        return kExitFailure;
    }
}

}  // namespace tandrel::cli
