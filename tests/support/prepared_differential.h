// Runs one compiled program with prepared execution on and with the text path alone, and
// tells the first difference in anything a script or its host can observe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel::testing {

/// The step limit of a program that names none: far more lines than the small programs of
/// the generators run, and few enough that a loop that never ends costs milliseconds.
inline constexpr std::uint64_t kDefaultStepLimit = 3000;

/// A compiled program and what its host does while it runs.
struct DifferentialProgram {
    /// The compiled lines, run as `RunC` runs a compiled script holding them.
    std::vector<Text> lines;
    /// What the message boxes answer, in order (then their default button).
    std::vector<int> buttonAnswers;
    /// What the input boxes answer, in order (then the empty text).
    std::vector<Text> inputAnswers;
    /// How the user's locale writes numbers.
    NumberFormat format;
    /// The step limit of the runs that set none of their own, so that a loop that never ends
    /// is compared too: its runs fail alike when they reach it.
    std::uint64_t stepLimit = kDefaultStepLimit;
};

/// One thing the execution observer was told: a line started or a value stored.
struct TraceEvent {
    bool lineStarted = false;
    std::size_t index = 0;  // the line's index (lines started only)
    Text name;              // the target (values stored only)
    Text text;              // the line, or the stored text
    bool operator==(const TraceEvent&) const = default;
};

/// A stored variable or property as a host reads it.
struct StoredEntry {
    Text name;
    Value::Kind kind = Value::Kind::empty;
    Text text;
    bool operator==(const StoredEntry&) const = default;
};

/// Everything one run showed: boxes and windows in order, both stores afterwards, the
/// failure that ended it with its place, and what the observer saw.
struct RunObservation {
    std::vector<UiEvent> events;
    std::vector<StoredEntry> variables;
    /// `get_var` of every stored variable after the run, in store order.
    std::vector<StoredEntry> variablesRead;
    std::vector<StoredEntry> properties;
    std::optional<std::string> failure;
    int failureLine = 0;
    Text failureText;
    std::uint64_t errorBoxes = 0;
    std::vector<TraceEvent> trace;
    bool operator==(const RunObservation&) const = default;
};

/// How one run of a program is made.
struct RunSetting {
    bool prepared = true;
    /// Whether an execution observer is set (as `--trace` sets one).
    bool traced = false;
    /// The step limit of this run; the program's own when empty.
    std::optional<std::uint64_t> maxSteps;
    /// How many times the program runs on the same engine, one after the other; the
    /// observation is that of the last run (later runs meet what the earlier ones prepared).
    int repeats = 1;
    /// Whether the host then stores values of its own (`add_var`), changes the number format
    /// (point to comma, or back) and executes the lines once more with `Exec`, which does not
    /// empty the stores: the lines meet what the run left and what the host changed. The
    /// observation is that of this last execution.
    bool execAgain = false;
    /// Whether each box or input box the run shows attaches the observer when none is
    /// attached and takes it away when one is, as a host may do while a box is open: the
    /// lines after a box meet an observer they did not start with (or lose theirs).
    bool observerToggledByBoxes = false;
    /// Whether the host, while the run's first box is open, stores values of its own
    /// (`add_var`) and executes the program's lines (`Exec` of a list of its own): lines in
    /// the middle of their calls meet the same lines run again from their box.
    bool hostExecutesAtFirstBox = false;
};

/// Runs `program` on a fresh engine as `setting` says and records what it showed.
RunObservation observeRun(const DifferentialProgram& program, const RunSetting& setting);

/// The first difference between two observations (the prepared run's first), as a
/// description naming what differs; empty when they are the same.
std::optional<std::string> firstDifference(const RunObservation& prepared,
                                           const RunObservation& textPath);

/// The first difference between the runs of `program` with prepared execution and with the
/// text path alone: traced and untraced, run once and twice on one engine, executed again by
/// the host after it changed variables, with the observer attached and taken away by its
/// boxes, with the lines executed again by the host from the first box, and stopped by step limits
/// at its first lines, halfway, around its last line, in the middle of a loop body on a later pass,
/// and on an if line reached again and the first line of its branch. Empty when every pair agrees;
/// otherwise a description naming the setting and what differs.
std::optional<std::string> preparedDifference(const DifferentialProgram& program);

/// A readable form of `program` (its lines, answers and number format) for reports.
std::string describeProgram(const DifferentialProgram& program);

}  // namespace tandrel::testing
