// The compile command: precompile a source script without running it.
#include <iostream>

#include "commands.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel::cli {

bool reportRefusal(const MainT& engine) {
    std::optional<PrecompilerRefusal> refusal = engine.lastPrecompilerRefusal();
    if (!refusal) return false;
    // The form editors and build tools read: FILE:LINE: MESSAGE (FILE: MESSAGE for a whole file).
    std::cerr << terminalSafe(toUtf8(refusal->file));
    if (refusal->line > 0) std::cerr << ":" << refusal->line;
    std::cerr << ": " << terminalSafe(toUtf8(refusal->message)) << "\n";
    return true;
}

void warnAboutMissingIncludes(const MainT& engine) {
    for (const MissingInclude& missing : engine.lastPrecompilation().missingIncludes) {
        std::cerr << terminalSafe(toUtf8(missing.includeLine.file)) << ":"
                  << missing.includeLine.line << ": warning: the include file '"
                  << terminalSafe(toUtf8(missing.name))
                  << "' is neither in the current directory nor in the include directory; "
                     "it was skipped\n";
    }
}

int compileCommand(const Invocation& inv) {
    constexpr const char* kUsage = "usage: tandrel compile FILE.wccj [-o OUT.wj]\n";
    std::string source;
    std::string target;
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        if (inv.args[i] == "-o" && i + 1 < inv.args.size() && target.empty()) {
            target = inv.args[++i];
        } else if (source.empty() && inv.args[i] != "-o") {
            source = inv.args[i];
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
    Text sourceName = fromUtf8(source);
    // Without -o the compiled script is named as Run names it.
    Text targetName = target.empty() ? engine.compiledNameFor(sourceName) : fromUtf8(target);
    try {
        bool written = engine.PreCompiler(sourceName, targetName);
        warnAboutMissingIncludes(engine);
        if (!written) {
            reportRefusal(engine);
            return kExitRefused;
        }
    } catch (const Failure& e) {
        reportFailure(e);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tandrel::cli
