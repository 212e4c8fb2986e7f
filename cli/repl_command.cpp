// The repl command: statements typed with line editing and history, each precompiled as a
// source of its own and run on one engine whose variables persist.
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "companion_files.h"
#include "line_editor.h"
#include "platform/headless_platform.h"
#include "posix_file.h"
#include "request_lines.h"
#include "sigint_interrupt.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

constexpr const char* kPrompt = "tandrel> ";
constexpr const char* kContinuationPrompt = "   ...> ";

/// The longest line an entry may have, in characters: positions are 16-bit, so no line of
/// 32,767 characters or more can be precompiled.
constexpr std::size_t kMaxEntryLineCharacters = 32766;
/// The same in bytes of UTF-8, which takes at most three for a 16-bit character: input that
/// is not a terminal is read with no more than this of a line in memory.
constexpr std::size_t kMaxEntryLineBytes = 3 * kMaxEntryLineCharacters;

constexpr const char* kHelp =
    "Type statements as in a script; each runs at once on the same engine, so variables,\n"
    "declarations, constants and windows stay from one entry to the next.\n"
    "  if/while blocks   are collected until their endif/loop, then run\n"
    "  an expression     such as 1+2*3 or String.left(\"abc\", 2) shows its value\n"
    "  :vars             the variables and their stored values\n"
    "  :help             this help\n"
    "  :quit             leave (also Ctrl-D)\n"
    "Left, Right, Backspace and the other editing keys work in the line; Up and Down go\n"
    "through the lines typed before. Ctrl-C interrupts a running entry.\n";

/// One entry as the precompiler made it.
struct CompiledEntry {
    /// A block is open: the entry goes on with the next line.
    bool needsMore = false;
    /// What the precompiler refused the entry with.
    std::optional<Text> refusal;
    /// The compiled lines that came from the entry itself.
    LineList lines;
    /// The entry's own source lines, the places of its failures.
    std::vector<SourceLine> origins;
    /// Whether it declared names, constants or aliases that later entries may use.
    bool definesNames = false;
};

/// Set by a Ctrl-C at the prompt, which drops the entry being typed instead of ending.
volatile std::sig_atomic_t promptInterrupted = 0;

void onPromptInterrupt(int) { promptInterrupted = 1; }

/// While alive, a SIGINT makes the line being read come back empty (the read is not resumed),
/// so that Ctrl-C at the prompt drops the entry, as shells do.
class PromptInterrupts {
public:
    PromptInterrupts() {
        struct sigaction action {};
        action.sa_handler = onPromptInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~PromptInterrupts() { sigaction(SIGINT, &previous_, nullptr); }
    PromptInterrupts(const PromptInterrupts&) = delete;
    PromptInterrupts& operator=(const PromptInterrupts&) = delete;

private:
    struct sigaction previous_ {};
};

/// One line of input: typed at a terminal with line editing and history, or read from a
/// pipe or a file, bounded.
struct EntryLine {
    std::string text;
    bool tooLong = false;  // not kept: longer than an entry line may be
};

/// The line editor's plugin, loaded for a repl at a terminal; null, after a note on standard
/// error, when it cannot be had: the lines are then read as from a pipe, without editing.
const LineEditor* loadLineEditor() {
    // The line editor's interface is plain C: a plugin of any version serves.
    PluginEntry loaded = loadPluginEntry(kLineEditorPluginFile, kLineEditorFunction, "line editor",
                                         PluginVersion::any);
    if (!loaded.function) {
        std::cerr << "tandrel: line editing is off: " << loaded.problem << "\n";
        return nullptr;
    }
    return reinterpret_cast<LineEditorFunction>(loaded.function)();
}

class Repl {
public:
    explicit Repl(MainT& engine) : engine_(engine) {
        // The entries are joined where the tool joins every script, never in its own folder.
        compiler_.setIntermediateDir(userIntermediateFolder());
    }

    int run() {
        if (atTerminal_) editor_ = loadLineEditor();
        if (editor_) editor_->start();
        PromptInterrupts prompt;
        std::cout << "Tandrel " << toUtf8(engine_.GetVersion())
                  << ": type :help for help, :quit to leave.\n";
        std::vector<std::string> entry;
        while (true) {
            promptInterrupted = 0;  // a Ctrl-C during the entry before is no longer news
            std::optional<EntryLine> read = readLine(entry.empty() ? kPrompt : kContinuationPrompt);
            if (promptInterrupted) {
                promptInterrupted = 0;
                entry.clear();
                std::cout << "\n";
                continue;
            }
            if (!read) break;
            if (read->tooLong || fromUtf8(read->text).size() > kMaxEntryLineCharacters) {
                std::cout << "refused: the line has more than " << kMaxEntryLineCharacters
                          << " characters, more than a statement may have\n"
                          << std::flush;
                entry.clear();
                continue;
            }
            const std::string& line = read->text;
            std::string trimmed = trimmedBlanks(line);
            if (editor_ && !trimmed.empty()) editor_->remember(line.c_str());
            if (entry.empty() && trimmed.empty()) continue;
            // No statement begins with ":", so a command is one also inside a block.
            if (!trimmed.empty() && trimmed.front() == ':') {
                if (!command(trimmed)) return kExitOk;
                continue;
            }
            entry.push_back(line);
            std::optional<CompiledEntry> compiled = compileOrReport(entry);
            if (compiled && compiled->needsMore) continue;
            entry.clear();
            if (compiled && compiled->refusal)
                std::cout << "refused: " << terminalSafe(toUtf8(*compiled->refusal)) << "\n";
            else if (compiled)
                execute(*compiled);
            // Whoever drives the session through a pipe sees each answer before it types on.
            std::cout << std::flush;
        }
        if (!entry.empty()) std::cout << "\n(the unfinished block was not run)";
        std::cout << "\n";
        return kExitOk;
    }

private:
    /// The next line; nothing at the end of the input. A terminal gets the line editor, and
    /// anything else is read through a bounded reader, so that a line of megabytes is passed
    /// over rather than held.
    std::optional<EntryLine> readLine(const char* prompt) {
        if (editor_) {
            char* raw = editor_->readLine(prompt);
            if (!raw) return std::nullopt;
            EntryLine line{raw};
            editor_->release(raw);
            return line;
        }
        if (atTerminal_) std::cout << prompt << std::flush;
        std::optional<RequestLine> next = input_.next();
        if (!next) return std::nullopt;
        return EntryLine{std::move(next->text), next->tooLong || next->outOfMemory};
    }

    /// The entry precompiled; nothing, after the failure is printed, when the precompiler
    /// failed on it (a 16-bit limit, say).
    std::optional<CompiledEntry> compileOrReport(const std::vector<std::string>& entry) {
        try {
            return compile(entry);
        } catch (const Failure& failure) {
            std::cout << "run-time failure: " << terminalSafe(failure.what()) << "\n";
            return std::nullopt;
        }
    }

    /// Runs a REPL command; false for :quit.
    bool command(const std::string& text) {
        if (text == ":quit" || text == ":q") return false;
        if (text == ":help")
            std::cout << kHelp;
        else if (text == ":vars")
            showVariables();
        else
            std::cout << "unknown command " << terminalSafe(text) << " (try :help)\n";
        return true;
    }

    void showVariables() {
        std::vector<NamedValue> variables = storedVariables(engine_);
        if (variables.empty()) std::cout << "(no variables)\n";
        for (const NamedValue& v : variables)
            std::cout << terminalSafe(toUtf8(v.name)) << " = "
                      << terminalSafe(toUtf8(v.value.textForm())) << "\n";
    }

    /// Precompiles the lines that defined names so far and then the entry, with an engine of
    /// its own that shows no box (its refusals are printed instead), and keeps the compiled
    /// lines of the entry.
    CompiledEntry compile(const std::vector<std::string>& entry) {
        std::string source;
        for (const std::string& line : context_) source += line + "\r\n";
        for (const std::string& line : entry) source += encodeCp1252(fromUtf8(line)) + "\r\n";
        std::ofstream(source_.name(), std::ios::binary | std::ios::trunc) << source;

        CompiledEntry result;
        Text sourceName = fromUtf8(source_.name());
        bool written = compiler_.PreCompiler(sourceName, fromUtf8(compiled_.name()));
        const PrecompilationReport& report = lastPrecompilation(compiler_);
        if (!written) {
            bool blockOpen = report.openIfBlocks > 0 || report.openWhileBlocks > 0;
            result.needsMore = blockOpen && report.allLinesTranslated;
            std::optional<PrecompilerRefusal> refusal = lastPrecompilerRefusal(compiler_);
            result.refusal = refusal ? refusal->message : Text(u"the entry was refused");
            return result;
        }
        LineList lines;
        compiler_.SplitFile(fromUtf8(compiled_.name()), lines);
        bool fromOtherFiles = false;
        for (std::size_t i = 0; i < lines.size() && i < report.compiledLines.size(); ++i) {
            const SourceLine& origin = report.compiledLines[i];
            bool own = origin.file != sourceName;
            fromOtherFiles = fromOtherFiles || own;
            if (own || origin.line > static_cast<int>(context_.size())) {
                result.lines.push_back(lines[i]);
                result.origins.push_back(origin);
            }
        }
        std::size_t names = report.names.size() + report.constants.size();
        if (names > contextNames_ && !fromOtherFiles) {
            for (const std::string& line : entry) context_.push_back(encodeCp1252(fromUtf8(line)));
            contextNames_ = names;
        }
        return result;
    }

    /// Runs an entry; a lone expression or call shows its value. A run-time failure is
    /// printed and the engine goes on with what it holds.
    void execute(CompiledEntry& entry) {
        LineList statements;
        for (const Text& line : entry.lines)
            if (!line.empty()) statements.push_back(line);
        try {
            SigintInterrupts sigint(engine_);
            if (statements.size() == 1 && showsValue(statements.front())) return;
            if (!entry.lines.empty()) engine_.Exec(entry.lines, true);
        } catch (const Failure& failure) {
            std::cout << "run-time failure: " << terminalSafe(failure.what()) << "\n";
            std::optional<SourceLine> place = lastFailureLocation(engine_);
            if (place && place->line > 0 &&
                static_cast<std::size_t>(place->line) <= entry.origins.size())
                std::cout << "    "
                          << terminalSafe(
                                 trimmedBlanks(toUtf8(entry.origins[place->line - 1].text)))
                          << "\n";
        }
        clearStopFlag(engine_);
    }

    /// Evaluates and prints a line that is an expression or a single call; false for any
    /// other statement.
    bool showsValue(const Text& line) {
        CompiledLineUse use = analyzeCompiledLine(line);
        std::optional<Value> value;
        if (use.doesNothing)
            value = engine_.Eval2(line);
        else if (use.isOneCall && use.stores.empty())
            value = engine_.EvalFunc(line);  // as the executor runs a call line
        if (!value) return false;
        if (!value->isEmpty()) std::cout << terminalSafe(toUtf8(value->textForm())) << "\n";
        return true;
    }

    MainT& engine_;
    const bool atTerminal_ = ::isatty(STDIN_FILENO) != 0;
    /// The line editor at a terminal; null elsewhere, or where its plugin cannot be had.
    const LineEditor* editor_ = nullptr;
    RequestLineReader input_{STDIN_FILENO, kMaxEntryLineBytes};
    HeadlessPlatform quiet_{HeadlessPlatform::Log::nowhere};
    MainT compiler_{quiet_};
    TemporaryFile source_{".wccj"};
    TemporaryFile compiled_{".wj"};
    /// Earlier entries that declared names, constants or aliases, as Windows-1252 lines.
    std::vector<std::string> context_;
    std::size_t contextNames_ = 0;
};

}  // namespace

int replCommand(const Invocation& inv) {
    if (!inv.args.empty()) {
        std::cerr << "usage: tandrel repl\n";
        return kExitUsage;
    }
    auto platform = chosenPlatform(inv);
    if (!platform) return kExitUsage;
    MainT engine(*platform);
    engine.setIntermediateDir(userIntermediateFolder());
    giveDatabaseDrivers(engine, inv.databaseEnabled);
    int status = Repl(engine).run();
    platform->waitForWindows();
    return status;
}

}  // namespace tandrel::cli
