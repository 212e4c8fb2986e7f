// What an engine tells tools beside the script interface: where lines came from, where a run
// failed, what a precompilation found, and what the executor does line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tandrel/source_text.h"
#include "tandrel/value.h"

namespace tandrel {

class MainT;

/// Why the most recent precompilation of an engine refused its script: the text of the box
/// it showed and where the offending text stands in the user's own files (`line` 0 when the
/// message is about a whole file). For tools such as the command line; not part of the
/// script interface.
struct PrecompilerRefusal {
    Text message;
    Text file;
    int line = 0;
};

/// A line of the user's own files: the file, its 1-based line (0 when no line is meant) and
/// the line's text as it stands in the file.
struct SourceLine {
    Text file;
    int line = 0;
    Text text;
};

/// An include name that names no file: the include line it stands on and the name as it was
/// looked up (double quotes removed).
struct MissingInclude {
    SourceLine includeLine;
    Text name;
};

/// What the engine's source reading converted in one of the user's files (see SourceReading).
struct SourceConversion {
    Text file;
    bool fromUtf8 = false;
    std::size_t lineFeedLines = 0;
    bool interpreterLineSkipped = false;
};

/// A user's file whose bytes the source reading cannot take, and where.
struct UnreadableSource {
    Text file;
    SourceProblem problem;
};

/// What the most recent precompilation of an engine found out about the user's files.
struct PrecompilationReport {
    /// The files whose reading converted something, in the order they were read.
    std::vector<SourceConversion> conversions;
    /// The file whose bytes could not be read as text, which ended the precompilation with a
    /// run-time failure.
    std::optional<UnreadableSource> unreadableSource;
    /// For every line of the compiled script, in order, the line of the user's files that
    /// produced it.
    std::vector<SourceLine> compiledLines;
    /// Include names found neither in the current directory nor in the include directory.
    std::vector<MissingInclude> missingIncludes;
    /// The name table: each declared name without its type character and the name it stands
    /// for ("count" and "count%"), and each object alias and its object reference.
    std::vector<std::pair<Text, Text>> names;
    /// The constant table: each constant's name and value text.
    std::vector<std::pair<Text, Text>> constants;
    /// The if and while blocks still open after the last line (below 0 when more were closed
    /// than opened): a script cut off inside a block has positive depths.
    int openIfBlocks = 0;
    int openWhileBlocks = 0;
    /// Whether every line was translated, so that a refusal, if any, is about the block
    /// balance alone.
    bool allLinesTranslated = false;
};

/// How a library call text fares against the table of functions of its library.
enum class CallVerdict {
    accepted,            // a function entry matches and takes that many arguments
    unknownFunction,     // no entry matches: the call shows "Método não existente: "
    wrongArgumentCount,  // an entry of that name takes another number of arguments
    noRoutine,           // the prefix has no routine ("Application.", "Printer." answers anything)
    libraryOff,          // the library is turned off ("Database.", "Recordset."): nothing runs
};

/// The verdict on one call text, with the argument counts the function accepts when the name
/// is known and the count the call gives.
struct LibraryCallCheck {
    /// The call text as the library receives it (instance marker removed, calls nested in its
    /// arguments already replaced).
    Text callText;
    CallVerdict verdict = CallVerdict::accepted;
    int16_t minArgs = 0;
    int16_t maxArgs = 0;
    int16_t givenArgs = 0;
};

/// What a compiled line does with names, as the executor's tests and the evaluator's scans
/// meet them, in the order of evaluation; for tools such as a linter.
struct CompiledLineUse {
    /// Variables read (name with its type character), including those in call arguments.
    std::vector<Text> reads;
    /// Variables stored by an assignment or a step (properties are not listed).
    std::vector<Text> stores;
    /// Words of its expressions, and assignment targets, that are neither a variable (no
    /// type character), a number, a logical word, "true"/"false" nor a library call: the
    /// evaluator takes such a word as text, and the store refuses it as a target.
    std::vector<Text> bareWords;
    /// The comparison operators of its condition that have a text literal or a text variable
    /// on one side: operators compare numbers only.
    std::vector<Text> textComparisons;
    /// Whether its condition holds an assignment: a single "=" written where "==" was meant.
    bool assignsInCondition = false;
    /// Whether the line is a call line made of one library call alone, so that expanding its
    /// calls gives that call's value.
    bool isOneCall = false;
    /// Whether the line is a statement that no test of the executor takes: neither empty nor
    /// an assignment, step, block, call or exit line.
    bool doesNothing = false;
};

/// Told what the executor does, for tools such as a trace. `index` is the 0-based position of
/// a line in the list given to `Exec` (for `Run` and `RunC`, line index + 1 of the compiled
/// script).
class ExecutionObserver {
public:
    virtual ~ExecutionObserver() = default;
    /// Line `index` is about to be executed; a while line is announced again before each
    /// later test of its condition.
    virtual void lineStarts(std::size_t index, const Text& line) = 0;
    /// A variable or property `target` has just been given `text` by an assignment or a step.
    virtual void stored(const Text& target, const Text& text) = 0;
};

// The tool helpers: what tools such as the command line, check and the editors' servers ask
// of an engine beside its interface methods and host control.

/// The refusal of the most recent `PreCompiler` call of `engine` (also the one inside `Run`),
/// empty when it wrote its compiled script without error or none ran. Cannot fail.
std::optional<PrecompilerRefusal> lastPrecompilerRefusal(const MainT& engine);
/// Where the run-time failure that ended the latest `Run`, `RunC` or `Exec` of `engine`
/// happened. For `Run`, the user's file and line that produced the failing compiled line and
/// that line's text; for `RunC`, the compiled file, its line and the compiled line; for
/// `Exec`, no file, the 1-based position in the list and the line. `line` is 0 when the
/// failure came before any line ran. Empty when that call ended without a failure. Cannot
/// fail.
std::optional<SourceLine> lastFailureLocation(const MainT& engine);
/// What the most recent `PreCompiler` call of `engine` (also the one inside `Run`) found out
/// about the user's files; empty before any. Cannot fail.
const PrecompilationReport& lastPrecompilation(const MainT& engine);
/// How each library call of a compiled line fares against its library's table of functions,
/// smallest marker number first; nothing is run and no box is shown. The calls of the
/// Database and Recordset libraries are checked as they run with those libraries on
/// (`databaseLibrariesOn`) or off.
std::vector<LibraryCallCheck> checkLibraryCalls(const Text& line, bool databaseLibrariesOn = false);
/// What a compiled line reads, stores and leaves as text, found as the executor and the
/// evaluator would; nothing is run and no box is shown.
CompiledLineUse analyzeCompiledLine(const Text& line);
/// The functions of the libraries as their tables write them, such as "String.left(" for a
/// function with arguments and "System.date()" for one without. Cannot fail.
std::vector<Text> libraryFunctions();
/// Tells `observer` about every line `engine` executes and every value it stores, until it is
/// called with nullptr (also from inside the observer). The observer must outlive its use.
/// Cannot fail.
void setExecutionObserver(MainT& engine, ExecutionObserver* observer);
/// The variables of the variable store of `engine` in the order they were first stored, with
/// their stored texts. Cannot fail.
std::vector<NamedValue> storedVariables(const MainT& engine);
/// How many of its own error boxes (those of the messages it reports and then goes past, not
/// the boxes a script asks for) `engine` has shown since it was created. Cannot fail.
std::uint64_t errorBoxesShown(const MainT& engine);
/// Whether the Database and Recordset libraries of `engine` serve their calls: turned on by
/// its host (`setDatabaseLibraries`) or by the user's settings. Cannot fail.
bool databaseLibrariesOn(MainT& engine);
/// Clears the stop flag an exit line left, as every run does when it starts, for tools that
/// execute entries one after another with `Exec`. Cannot fail.
void clearStopFlag(MainT& engine);
/// The name `Run` gives the compiled script of the source script `file`, whose final ".wccj"
/// becomes ".wj" (only at the very end, never in a folder's name); `file` itself when it does
/// not end in ".wccj". Cannot fail.
Text compiledNameFor(const MainT& engine, const Text& file);
/// What `Run` does, except that the compiled script stays in memory (nothing is written beside
/// the source) and, when `sourceBytes` is given, the source script is those bytes: `file` then
/// only names it in messages and locations (include names are still looked up as `Run` looks
/// them up).
void runInMemory(MainT& engine, const Text& file, const std::string* sourceBytes = nullptr);
/// Runs `script`, the bytes of a compiled script, exactly as `RunC` runs a file holding them,
/// without any file; a failure is located in the file `name`. For runners that hold their
/// script in memory, so that no file another user could replace is read.
void runCompiledScript(MainT& engine, std::string_view script, const Text& name);

}  // namespace tandrel
