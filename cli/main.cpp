// The tandrel command-line tool: host protocol, script runner, precompiler and bundler.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "script_stack.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace {

using namespace tandrel::cli;

constexpr const char* kUsage =
    "usage: tandrel [--ui gui|terminal|headless] COMMAND [ARG...]\n"
    "\n"
    "commands:\n"
    "  FILE.wccj                 precompile a source script and run it (same as run)\n"
    "  run [LIMITS] [--trace[=N]] FILE.wccj\n"
    "                            precompile a source script and run it\n"
    "  runc [LIMITS] [--trace[=N]] FILE.wj\n"
    "                            run a compiled script\n"
    "  compile FILE.wccj [-o OUT.wj]\n"
    "                            precompile only; messages as FILE:LINE: MESSAGE, no box\n"
    "                            (headless, logging to TANDREL_UI_LOG only, unless --ui)\n"
    "  check [--disable NAME[,NAME...]] FILE.wccj...\n"
    "                            report likely mistakes as FILE:LINE:COLUMN: warning: TEXT\n"
    "                            (tandrel check with no file lists the warnings); exit 1\n"
    "                            when there is any\n"
    "  repl                      type statements and see them run, with line editing and\n"
    "                            history (also tandrel alone, started on a terminal)\n"
    "  bundle SCRIPT -o PROGRAM [--runner FILE] [--force]\n"
    "                            make a stand-alone program that runs SCRIPT, from the\n"
    "                            runner FILE (default: tandrel-runner beside tandrel)\n"
    "  serve [LIMITS] [--max-request-bytes BYTES]\n"
    "                            JSON-RPC 2.0 host protocol on standard input and output;\n"
    "                            request lines up to BYTES long (default 64 MiB)\n"
    "  call METHOD [ARG...]      call one engine method on a fresh engine\n"
    "  --version                 print the engine's version\n"
    "  --help                    print this help\n"
    "\n"
    "LIMITS bound each run: --max-steps N (executed lines), --timeout SECONDS (wall time).\n"
    "Ctrl-C interrupts a running script (exit status 3); a second Ctrl-C ends tandrel.\n"
    "--trace prints each executed line as FILE:LINE: statement on standard error, and\n"
    "each stored value after it; up to 10000 lines, or N with --trace=N.\n"
    "The backend is chosen with --ui or the environment variable TANDREL_UI; serve also\n"
    "takes --ui client, which hands the boxes to the client as requests;\n"
    "serve is headless unless --ui names another backend.\n"
    "Exit status: 0 done, 1 script refused by the precompiler, 2 usage error,\n"
    "3 run-time failure: FILE:LINE: DESCRIPTION and the statement on standard error\n"
    "(for runc the compiled file and line), with the desktop backend in a box too.\n"
    "\n"
    "More: man tandrel, man tandrel-language; docs/guide.md (a guide to the language),\n"
    "docs/reference.md (the language reference), docs/host-protocol.md (serve).\n";

struct Command {
    const char* name;
    int (*run)(const Invocation&);
};

constexpr Command kCommands[] = {
    {"serve", serveCommand}, {"call", callCommand},       {"run", runCommand},
    {"runc", runcCommand},   {"compile", compileCommand}, {"bundle", bundleCommand},
    {"check", checkCommand}, {"repl", replCommand},
};

bool endsWith(const std::string& s, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int runTool(int argc, char** argv) {
    try {
        if (auto status = runAppendedScript()) return *status;
    } catch (const std::exception& e) {
        reportFailure(e);
        return kExitFailure;
    }

    Invocation inv;
    const char* uiVariable = std::getenv("TANDREL_UI");
    inv.ui = uiVariable ? uiVariable : "";
    int i = 1;
    while (i < argc && std::strcmp(argv[i], "--ui") == 0) {
        if (i + 1 >= argc) {
            std::cerr << "tandrel: --ui needs a backend name\n";
            return kExitUsage;
        }
        inv.ui = argv[i + 1];
        inv.uiGiven = true;
        i += 2;
    }
    if (i >= argc) {
        // Started by a person at a terminal: the interactive loop.
        if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return replCommand(inv);
        std::cerr << kUsage;
        return kExitUsage;
    }
    std::string command = argv[i];
    if (command == "--version") {
        auto platform = makePlatform("headless");
        tandrel::MainT engine(*platform);
        std::cout << "tandrel " << tandrel::toUtf8(engine.GetVersion()) << "\n";
        return kExitOk;
    }
    if (command == "--help" || command == "-h") {
        std::cout << kUsage;
        return kExitOk;
    }
    for (int k = i + 1; k < argc; ++k) inv.args.emplace_back(argv[k]);
    try {
        for (const Command& c : kCommands)
            if (command == c.name) return c.run(inv);
        if (endsWith(command, ".wccj")) {
            inv.args.insert(inv.args.begin(), command);
            return runCommand(inv);
        }
    } catch (const std::exception& e) {
        reportFailure(e);
        return kExitFailure;
    }
    std::cerr << "tandrel: unknown command '" << command << "'\n" << kUsage;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit then fails with an error the tool reports, instead of
    // ending the process halfway through.
    std::signal(SIGXFSZ, SIG_IGN);
    return onScriptStack([=] { return runTool(argc, argv); });
}
