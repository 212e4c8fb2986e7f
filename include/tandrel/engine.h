// The engine object MainT: the public interface through which hosts drive everything.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tandrel/database.h"
#include "tandrel/failure.h"
#include "tandrel/platform.h"
#include "tandrel/source_text.h"
#include "tandrel/tool_support.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// The stack a thread needs to run any script within the engine's limits (blocks nested 1,000
/// deep, with a condition at the deepest level), with room to spare, also in sanitizer builds.
/// The tandrel tool runs scripts on a thread of this size; a host that runs scripts on a
/// thread of its own gives it at least this much.
inline constexpr std::size_t kScriptStackBytes = std::size_t{64} * 1024 * 1024;

/// Bounds on each run of an engine: every call of `Run`, `RunC` or `Exec` that a host makes.
/// A run that would pass one ends with a run-time failure naming it.
struct RunLimits {
    /// The most lines a run may execute (a while line counts again for every test of its
    /// condition after the first); no bound when empty.
    std::optional<std::uint64_t> maxSteps;
    /// The longest wall time a run may take, boxes waiting for the person included; no bound
    /// when empty. It is checked between lines and inside them (between library calls and in
    /// the evaluator's loops), so a run ends within milliseconds of passing it, and a run that
    /// passed it never ends as a success.
    std::optional<std::chrono::milliseconds> timeout;
};

/// What the Database and Recordset libraries may do in an engine.
struct DatabaseLibraries {
    /// Whether their calls run. Off (the default), a call of either library runs nothing and
    /// takes the value of the call before it in its line, as it always has. In an engine given
    /// drivers, the setting Database=on in section Libraries of the application "Tandrel"
    /// turns them on as well.
    bool enabled = false;
    /// The drivers databases are opened with, tried in order (database/drivers.h has this
    /// build's). Without one, every open fails.
    DatabaseDrivers drivers;
    /// How long a statement waits for a database another connection has locked.
    std::chrono::milliseconds busyTimeout{5000};
};

/// One engine. Methods are listed in the order of the engine's public interface. Every method
/// may end with a `Failure` (a run-time failure) unless its comment says it cannot fail;
/// errors the engine itself detects are shown as message boxes through the platform instead.
class MainT {
public:
    /// Creates an engine on `platform`, which must outlive it. `applicationDir` replaces the
    /// platform's application directory (for hosts that are not the tandrel executable).
    explicit MainT(Platform& platform,
                   std::optional<std::filesystem::path> applicationDir = std::nullopt);
    ~MainT();
    MainT(const MainT&) = delete;
    MainT& operator=(const MainT&) = delete;

    /// 1. Stores `valor` under `nome` after the type check of the name's type character.
    void add_var(const Text& nome, const Text& valor);
    /// 2. The stored text of `nome`, or the empty value after the not-found box.
    Value get_var(const Text& nome);
    /// 3. Stores a property (names beginning with "Form." also act on a window).
    void set_prp(const Text& nome, const Text& valor);
    /// 4. The stored property, or the empty value after the not-found box.
    Value get_prp(const Text& nome);
    /// 5. Precompiles a source script into its compiled script and runs that.
    void Run(const Text& file);
    /// 6. Loads and runs a compiled script.
    void RunC(const Text& file);
    /// 7. Executes compiled lines. `inIDE` is accepted and changes nothing.
    void Exec(LineList& collinha, bool inIDE);
    /// 8. Evaluates an expression; the result always holds a text.
    Value Eval2(const Text& expr);
    /// 9. Evaluates an expression and removes the outermost pair of double quotes.
    Text FormatEval(const Text& expr);
    /// 10. Replaces every marked library call of the line by its result.
    Value EvalFunc(const Text& linha);
    /// 11. Evaluates a formula with parentheses; `linha` is left unchanged.
    Value Resolve(Text& linha);
    /// 12. Evaluates a flat formula. Never fails: a failure shows its box and gives the
    /// error value.
    Value EvalEQ(const Text& expr);
    /// 13-17. The library routines: one call text each, the result takes the call's place.
    Value Execute_System(const Text& funcaow);
    Value Execute_Numeric(const Text& funcaow);
    Value Execute_String(const Text& funcaow);
    Value Execute_Form(const Text& funcaow, int16_t instance);
    Value Execute_Printer(const Text& funcaow);
    /// 18. Replaces every marked property reference of the line by its stored value.
    Value EvalProp(const Text& linha);
    /// 19. The application directory without a trailing "/". Cannot fail.
    Value GetDir();
    /// 20. The type code of a name: 1 "$", 2 "%", 3 "@", 99 otherwise. Cannot fail.
    int16_t Tipo(const Text& nome);
    /// 21. Whether `name` is a valid variable name. Cannot fail.
    bool validVar(const Text& name);
    /// 22. Fills `matriz` with the lines of a compiled script file.
    void SplitFile(const Text& file, LineList& matriz);
    /// 23. Shows the numbered error box `n` with the line number `linha`.
    void showError(int16_t n, int16_t linha);
    /// 24. Appends the arguments of a parenthesised argument text to `cArgs`; returns their count.
    int16_t get_args(const Text& linha, ArgList& cArgs);
    /// 25. Whether any comma-separated part of `String2` occurs in `String1`.
    bool InStr2(const Text& String1, const Text& String2);
    /// 26. Translates a source script into a compiled script; true when written without error.
    bool PreCompiler(const Text& arq_origem, const Text& arq_destino);
    /// 27. Replaces `Find` outside string literals, from `Start` (0 = 1), at most `Count`
    /// times (below 1 = no limit).
    Text Replace2(const Text& expression, const Text& Find, const Text& ReplaceWith,
                  int16_t Start = 0, int16_t Count = 0);
    /// 28. Replaces every whole-word `what` outside string literals.
    Value Replace3(const Text& expression, const Text& what, const Text& ReplaceWith);
    /// 29. Counts `ch` in `linha` outside string literals (every double quote when `ch` is one).
    Value CountChar(Text& linha, Text& ch);
    /// 30. Writes the joined script: the source with its include lines expanded.
    void Join(const Text& arq_origem, const Text& arq_destino);
    /// 31. Appends `elemento` to `matriz`; fails when `matriz` has no elements.
    void AAdd(const Text& elemento, LineList& matriz);
    /// 32. Makes `matriz` a list of one empty text.
    void AClear(LineList& matriz);
    /// 33. Releases the collection `col`.
    void DelCollection(ArgList& col);
    /// 34. The version text, "0.0.1". Cannot fail.
    Text GetVersion();

    /// Host control, not one of the interface methods: ends the run under way (`Run`, `RunC`
    /// or `Exec`) with the run-time failure "interrupted" at its next check, between lines or
    /// inside a slow line before its next library call (a line cut short stores nothing); the
    /// engine and its stores stay usable. Safe to
    /// call from any thread and from a signal handler. Returns false and does nothing when no
    /// run is under way (a host that may call it just before a run starts calls it again).
    bool interrupt() noexcept;
    /// Host control: the limits of every later run of this engine. Cannot fail.
    void setLimits(const RunLimits& limits);
    /// Host control: the limits in force. Cannot fail.
    RunLimits limits() const;
    /// Host control: ends the run under way with "interrupted" or "time limit: ..." when it was
    /// interrupted or has passed its time limit, as the run would at its next check; nothing
    /// outside a run. For a platform whose box waits on an answer from elsewhere (another
    /// process), so that the wait ends with the run's limits.
    void checkRunLimits();
    /// Host control: when the run under way passes its time limit; empty when it has none or
    /// no run is under way. Cannot fail.
    std::optional<std::chrono::steady_clock::time_point> runDeadline() const;
    /// Host control: how later precompilations read source scripts and their include files
    /// (`Run`, `PreCompiler`, `Join`); the letter of script files by default. A source that
    /// the reading cannot take ends the call with a failure naming its line and column, and
    /// `lastPrecompilation().unreadableSource` tells where. Cannot fail.
    void setSourceReading(const SourceReading& reading);
    /// Host control: the source reading in force. Cannot fail.
    SourceReading sourceReading() const;
    /// Host control: the folder that later precompilations write the joined script swap.wccj
    /// into, in place of the application directory (`swapDir`, or a per-user folder when that
    /// cannot be written to). The folder must exist. Cannot fail.
    void setIntermediateDir(const std::filesystem::path& dir);
    /// Host control: variables and properties that every later `Run` and `RunC` stores, in
    /// order, right after it empties the stores and before the script's first line (as
    /// `add_var` and `set_prp` would, with their checks); none by default. A tool hands a
    /// script its command-line arguments this way. Cannot fail.
    void setStartingValues(std::vector<NamedValue> variables, std::vector<NamedValue> properties);
    /// Host control: turns the Database and Recordset libraries on or off for later calls and
    /// gives them their drivers; off without drivers by default. A database a script opened
    /// is closed when its `Run` or `RunC` ends. Cannot fail.
    void setDatabaseLibraries(DatabaseLibraries libraries);

private:
    /// The engine's own sources reach its state through this (core/state.h).
    friend EngineState& stateOf(MainT& engine);
    friend const EngineState& stateOf(const MainT& engine);

    std::unique_ptr<EngineState> state_;
};

}  // namespace tandrel
