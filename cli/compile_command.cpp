// The compile command: precompile a source script without running it.
#include <iostream>

#include "commands.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tool_engine.h"

namespace tandrel::cli {

bool reportRefusal(const MainT& engine) {
    // The refusal belongs to the engine's last precompilation, so this has to be called before the
    // engine precompiles anything else. Without a refusal nothing is printed.
    std::optional<PrecompilerRefusal> refusal = lastPrecompilerRefusal(engine);
    if (!refusal) return false;
    // The form editors and build tools read: FILE:LINE: MESSAGE (FILE: MESSAGE for a whole file).
    std::cerr << terminalSafe(toUtf8(refusal->file));
    if (refusal->line > 0) std::cerr << ":" << refusal->line;
    std::cerr << ": " << terminalSafe(toUtf8(refusal->message)) << "\n";
    return true;
}

void warnAboutMissingIncludes(const MainT& engine) {
    // Missing includes are warnings: the loop changes no exit status, and a script without any
    // prints nothing.
    for (const MissingInclude& missing : lastPrecompilation(engine).missingIncludes) {
        std::cerr << terminalSafe(toUtf8(missing.includeLine.file)) << ":"
                  << missing.includeLine.line << ": warning: the include file '"
                  << terminalSafe(toUtf8(missing.name))
                  << "' is neither in the current directory nor in the include directory; "
                     "it was skipped\n";
    }
}

int compileCommand(const Invocation& inv) {
    constexpr const char* kUsage =
        "usage: tandrel compile [--encoding cp1252|utf-8] FILE.wccj [-o OUT.wj]\n";
    std::vector<std::string> args = inv.args;
    SourceReading reading = kEditorSourceReading;
    if (!takeEncodingOption(args, reading)) return kExitUsage;
    std::string source;
    std::string target;
    // The source and -o may come in either order. A second source, a second -o, or an -o with
    // nothing after it falls through to the usage text. In `a.wccj -o b.wj` the -o branch moves i
    // past b.wj, so that it is not taken for a second source.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size() && target.empty()) {
            target = args[++i];
        } else if (source.empty() && args[i] != "-o") {
            source = args[i];
        } else {
            std::cerr << kUsage;
            return kExitUsage;
        }
    }
    if (source.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    auto platform = batchPlatform(inv);
    if (!platform) return kExitUsage;
    if (!acceptScriptFile(source)) return kExitUsage;
    MainT engine(*platform);
    prepareToolEngine(engine, reading);
    Text sourceName = fromUtf8(source);
    // Without -o the compiled script is named as Run names it.
    Text targetName = target.empty() ? compiledNameFor(engine, sourceName) : fromUtf8(target);
    try {
        bool written = engine.PreCompiler(sourceName, targetName);
        // The warnings come before the check of `written`, so a refused script lists its skipped
        // includes as well.
        warnAboutMissingIncludes(engine);
        if (!written) {
            reportRefusal(engine);
            return kExitRefused;
        }
    } catch (const Failure& e) {
        // A source that could not be read counts as a usage error with status 2; another failure
        // is printed and gives status 3.
        if (reportUnreadableSource(engine)) return kExitUsage;
        reportFailure(e);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tandrel::cli
