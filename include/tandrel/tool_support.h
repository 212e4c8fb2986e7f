// What an engine tells tools beside the script interface: where lines came from, where a run
// failed, what a precompilation found, and what the executor does line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tandrel/source_text.h"
#include "tandrel/value.h"

namespace tandrel {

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
    noRoutine,           // the prefix has no routine ("Database.", "Printer." answers anything)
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

}  // namespace tandrel
