// The tandrel command-line tool: host protocol, script runner, precompiler and bundler.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "commands.h"
#include "script_stack.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace {

using namespace tandrel::cli;

// One screen: every command and option in short; tandrel(1) has the rest.
constexpr const char* kUsage =
    "usage: tandrel [--ui BACKEND] [--verbose] [--enable database] COMMAND [ARG...]\n"
    "\n"
    "  SCRIPT [ARG...], run [RUN] SCRIPT [ARG...]\n"
    "                                   precompile a source script and run it\n"
    "                                   (SCRIPT -, or a script piped in: stdin)\n"
    "  runc [RUN] FILE.wj [ARG...]      run a compiled script (or: tandrel FILE.wj)\n"
    "  compile [--encoding E] FILE.wccj [-o OUT.wj]\n"
    "                                   precompile only, no box; FILE:LINE: MESSAGE\n"
    "  check [--disable NAME,...] [--encoding E] [--set NAME=VALUE] FILE.wccj...\n"
    "                                   report likely mistakes (exit 1 if any)\n"
    "  repl                             type statements, see them run (or: tandrel)\n"
    "  bundle SCRIPT -o PROGRAM [--runner FILE] [--force]\n"
    "                                   make a stand-alone program that runs SCRIPT\n"
    "  serve [LIMITS] [--max-request-bytes BYTES]\n"
    "                                   JSON-RPC 2.0 host protocol on stdin/stdout\n"
    "  call METHOD [ARG...]             call one engine method on a fresh engine\n"
    "  lsp                              language server for editors on stdin/stdout\n"
    "  dap                              debug adapter for editors on stdin/stdout\n"
    "  --version | --help\n"
    "\n"
    "RUN (before the script): LIMITS, --trace[=N] (executed lines and stored values),\n"
    "  --encoding E, --set NAME=VALUE (a variable, before the first line).\n"
    "ARG...: the script reads System.argc, System.arg1, ... (System.arg0: SCRIPT).\n"
    "LIMITS: --max-steps N (lines executed), --timeout SECONDS (wall time).\n"
    "E: cp1252 or utf-8 (default: UTF-8 when the source is valid UTF-8, else cp1252);\n"
    "  LF or CR LF line ends and a #! first line are read as any editor saves them.\n"
    "BACKEND: gui, terminal, stdio or headless (TANDREL_UI, else what the session\n"
    "  has: stdio when stdin or stdout is not a terminal and there is no display);\n"
    "  serve: headless unless --ui is given; --ui client sends boxes as requests.\n"
    "--verbose: when the desktop cannot open its display, the toolkit's own text too.\n"
    "--enable database: the Database and Recordset libraries run (SQLite, PostgreSQL).\n"
    "Ctrl-C interrupts a running script; a second Ctrl-C ends tandrel.\n"
    "Exit status: 0 done, 1 refused by the precompiler, 2 usage error or unreadable\n"
    "source (FILE:LINE:COLUMN), 3 run-time failure (FILE:LINE: DESCRIPTION and the\n"
    "statement on stderr), 4 the engine showed an error box (variable not found...).\n"
    "\n"
    "More: man tandrel, man tandrel-language; docs/guide.md, docs/reference.md,\n"
    "docs/host-protocol.md, docs/embedding.md.\n";

// Ties a command word to its handler. The handler gets the filled-in Invocation, and the int it
// returns becomes the result of runTool.
struct Command {
    const char* name;
    int (*run)(const Invocation&);
};

// Searched from the top by exact name, before the command word is considered as a script path. A
// file named "run" therefore has to be given as ./run. A new entry is enough for dispatch, but
// kUsage is separate text and needs its own line.
constexpr Command kCommands[] = {
    {"serve", serveCommand}, {"call", callCommand},       {"run", runCommand},
    {"runc", runcCommand},   {"compile", compileCommand}, {"bundle", bundleCommand},
    {"check", checkCommand}, {"repl", replCommand},       {"lsp", lspCommand},
    {"dap", dapCommand},
};

// The size test must come first: with s shorter than the suffix, s.size() - n would wrap around to
// a huge position. For "a.wj" and ".wj", n is 3 and the comparison starts at 1.
bool endsWith(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Turns the command line into an exit status in a fixed order: an appended script, options before
// the command, --version and --help, the command table, then the word as a script path.
int runTool(int argc, char** argv) {
    try {
        // Comes before option parsing, so an appended script gets words such as --ui as its own
        // arguments. An empty result means there was none to run, and the tool carries on.
        if (auto status = runAppendedScript(std::vector<std::string>(argv + 1, argv + argc)))
            return *status;
    } catch (const std::exception& e) {
        reportFailure(e);
        return kExitFailure;
    }

    Invocation inv;
    // getenv returns null for an unset variable, which a std::string cannot take. An empty name
    // leaves the choice to makeDefault. uiGiven is not set here, so batchPlatform disregards the
    // variable.
    const char* uiVariable = std::getenv("TANDREL_UI");
    inv.ui = uiVariable ? uiVariable : "";
    int i = 1;
    // Options count only ahead of the command; the first other word ends the loop with i on it.
    // With "--ui stdio run a.wccj", i is 1 at --ui, moves to 2 for the value and stops at 3, on
    // "run".
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--verbose") == 0) {
            inv.verbose = true;
            continue;
        }
        if (std::strcmp(argv[i], "--enable") == 0) {
            // The bounds test guards the strcmp, since argv[argc] is a null pointer.
            if (i + 1 >= argc || std::strcmp(argv[i + 1], "database") != 0) {
                std::cerr << "tandrel: --enable takes the name of an optional library: database\n";
                return kExitUsage;
            }
            inv.databaseEnabled = true;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--ui") != 0) break;
        if (i + 1 >= argc) {
            std::cerr << "tandrel: --ui needs a backend name\n";
            return kExitUsage;
        }
        // Replaces the value from TANDREL_UI, and a later --ui replaces an earlier one. The name
        // is not checked until a platform is made from it.
        inv.ui = argv[++i];
        inv.uiGiven = true;
    }
    if (i >= argc) {
        // Started by a person at a terminal: the interactive loop; with a script piped in,
        // that script.
        if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return replCommand(inv);
        if (!isatty(STDIN_FILENO)) {
            inv.args.emplace_back("-");
            return runCommand(inv);
        }
        // Left for the case where input is a terminal but output is redirected: there is neither a
        // piped script nor a full terminal for the loop.
        std::cerr << kUsage;
        return kExitUsage;
    }
    std::string command = argv[i];
    if (command == "--version") {
        // Naming headless keeps TANDREL_UI and --ui out of it, and makePlatform always returns an
        // object for that name, so the dereference holds.
        auto platform = makePlatform("headless");
        tandrel::MainT engine(*platform);
        std::cout << "tandrel " << tandrel::toUtf8(engine.GetVersion()) << "\n";
        return kExitOk;
    }
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return kExitOk;
    }
    // Words after the command are passed on unread, so an option placed there belongs to the
    // command.
    for (int k = i + 1; k < argc; ++k) inv.args.emplace_back(argv[k]);
    try {
        for (const Command& c : kCommands)
            if (command == c.name) return c.run(inv);
        // A compiled script runs as it is; a source script, standard input ("-"), or any
        // other existing file, as an interpreter line starts it (./hello with
        // "#!/usr/bin/env tandrel"), is precompiled and run; either with its arguments.
        if (endsWith(command, ".wj")) {
            // The script path goes back in front of its arguments, so "tandrel a.wj x" reaches
            // runcCommand with the same list as "tandrel runc a.wj x".
            inv.args.insert(inv.args.begin(), command);
            return runcCommand(inv);
        }
        // With an error_code, is_regular_file returns false instead of throwing when the path
        // cannot be examined, and the word is then reported as unknown. A .wccj name skips this
        // test and goes to runCommand even if no such file exists.
        std::error_code ec;
        if (endsWith(command, ".wccj") || command == "-" ||
            (!command.starts_with("-") && std::filesystem::is_regular_file(command, ec))) {
            inv.args.insert(inv.args.begin(), command);
            return runCommand(inv);
        }
    } catch (const std::exception& e) {
        reportFailure(e);
        return kExitFailure;
    }
    // Mistyped options end here too, because a word starting with "-", other than "-" itself, is
    // not looked up as a file.
    std::cerr << "tandrel: unknown command '" << command << "'\n" << kUsage;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit then fails with an error the tool reports, instead of
    // ending the process halfway through.
    std::signal(SIGXFSZ, SIG_IGN);
    // Copying argc and argv into the lambda is enough, as the argument strings last as long as the
    // process.
    return onScriptStack([=] { return runTool(argc, argv); });
}
