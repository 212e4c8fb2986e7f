// A line's library calls read once: their order, targets and readings, and the text around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "eval/numeric_plan.h"
#include "lib/call_expansion.h"
#include "store/variables.h"
#include "tandrel/value.h"

namespace tandrel {

struct CallReading;
class CallReadings;

/// One piece of a line that is a join of pieces (see `PreparedCalls::joinPieces`).
struct JoinPiece {
    enum class Kind : std::uint8_t { call, literal, variable };
    Kind kind;
    /// The call whose result is the piece, for a call.
    std::size_t call;
    /// The literal with its quotes, or the variable's name.
    Text text;
    /// Where the variable is stored, for a variable.
    mutable VariableSlot slot;
};

/// The expansion of one line's marked calls, worked out from its text once. It covers a line
/// whose call markers stand in pairs of one number each, one pair after the other (no call
/// inside another's markers), with every number held and written without leading zeros; for
/// such a line the order of the calls and where their results go depend on the text alone.
class PreparedCalls {
public:
    /// The calls of `line` prepared, their readings taken from `readings`; nothing for a line
    /// the prepared expansion does not cover (the text path expands it), and for a line
    /// without calls.
    static std::optional<PreparedCalls> of(const Text& line, CallReadings& readings);

    /// The line's calls run: the text of each call's place, by call, or the whole expanded
    /// line when the text path finished the expansion (see `run`).
    struct Results {
        /// The text of each call's place, by call; see `text`.
        std::vector<Text> byCall;
        /// The value of each call's result that is an exact whole number the routine gave as
        /// a number (its text is that number's digits), by call; empty for any other.
        std::vector<std::optional<double>> wholeNumbers;
        /// Whether the digits of a call's whole number are still to be written into its text.
        std::vector<std::uint8_t> digitsPending;
        std::optional<Text> expanded;

        /// The text of call `call`'s place, its digits written first when they are pending.
        const Text& text(std::size_t call);
        /// Its length, known without writing pending digits.
        std::size_t length(std::size_t call) const;
    };
    /// The results of one run of the line's calls, in the texts the line keeps from one run
    /// to the next (their buffers serve again); a run of the same line while they are in use
    /// (a host running the script again from a box) has texts of its own.
    class ResultsInUse {
    public:
        explicit ResultsInUse(const PreparedCalls& calls)
            : calls_(calls), kept_(!calls.resultsInUse_) {
            if (kept_)
                calls.resultsInUse_ = true;
            else
                own_.emplace();
        }
        ~ResultsInUse() {
            if (kept_) calls_.resultsInUse_ = false;
        }
        ResultsInUse(const ResultsInUse&) = delete;
        ResultsInUse& operator=(const ResultsInUse&) = delete;
        Results& results() { return kept_ ? calls_.keptResults_ : *own_; }

    private:
        const PreparedCalls& calls_;
        bool kept_;
        std::optional<Results> own_;
    };
    /// Whether a run of the line's calls is using the texts the line keeps (see
    /// `ResultsInUse`).
    bool running() const { return resultsInUse_; }
    /// Runs the line's calls as the text path does, into `results`: the same calls in the
    /// same order, with the same checks of the run's limits and of the line's length, the
    /// same boxes and failures.
    void run(EngineState& state, Results& results) const;
    /// The expanded line of `results`: the text `expandCalls` gives.
    Text expandedLine(Results& results) const;
    /// `expandedLine` of `run`.
    Text expand(EngineState& state) const {
        ResultsInUse inUse(*this);
        run(state, inUse.results());
        return expandedLine(inUse.results());
    }

    /// The pieces of a line that is a join: pieces one after another with " & " between
    /// them, each a call, a text literal (a quote at each end and none between) or one
    /// variable name, and no property marker outside its calls. Empty for any other line.
    const std::vector<JoinPiece>& joinPieces() const { return joinPieces_; }
    /// The plan of a line that is a formula (see `NumericPlan`) once each call's place holds
    /// a whole number: the slot numbers it takes are the calls' results, by call. Null for any
    /// other line.
    NumericPlan* formulaPlan() const { return formula_.get(); }
    /// Whether the text path's resolution of the formula checks the run under way (see
    /// `resolveChecksTheRun`): the plan's values have the digits of whole numbers, so the
    /// formula has the groups of the text the text path resolves.
    bool formulaChecksTheRun() const { return formulaChecksTheRun_; }
    /// The line whose calls these are.
    const Text& line() const { return line_; }
    /// Room for the texts of the join's pieces while it is evaluated.
    std::vector<std::u16string_view>& joinViews() const { return joinViews_; }
    /// Room for the digits of the join's whole-number pieces, one for each piece.
    std::vector<Text>& joinDigits() const { return joinDigits_; }
    /// The slot of `target`, the variable a store of the line's value goes to, kept for the
    /// next pass as long as the target is the same.
    VariableSlot& targetSlot(const Text& target) const {
        if (target != targetName_) {
            targetName_ = target;
            targetSlot_ = VariableSlot();
        }
        return targetSlot_;
    }
    /// A text whose buffer a store of the line's value writes into and exchanges with the
    /// target's text, so that the buffers go round without being allocated again.
    Text& spareText() const { return spareText_; }
    /// The calls' results as numbers, for `formulaPlan`'s run.
    std::vector<double>& slotValues() const { return slotValues_; }

    /// How evaluating the line from its calls' results (as a join or as a formula) fares.
    MissBalance& valueMisses() const { return valueMisses_; }

    /// The characters of the line.
    std::size_t characters() const { return line_.size(); }

private:
    /// One distinct marked call: what the text path finds for its text.
    struct Call {
        CallTarget target;
        /// Its reading, for a library with a table of functions.
        std::shared_ptr<CallReading> reading;
        /// The characters between its markers, which the run's limits count.
        std::size_t innerSize;
    };
    /// One marked call where it stands in the line: its first character, its characters with
    /// both markers, its marker number and the call it runs.
    struct Pair {
        std::size_t from;
        std::size_t size;
        int number;
        std::size_t call;
        /// Whether it is the first pair of its call in the expansion's order: the one that runs
        /// it (identical pairs of one number run once and share the result).
        bool runsCall;
    };

    /// The latest result of a run: the text of the call that gave it, or the value.
    struct Latest {
        std::optional<std::size_t> textCall;
        Value value;
    };
    void runCall(EngineState& state, Latest& latest, std::size_t call, Results& results) const;
    Text lineWithResults(Results& results, int upToNumber) const;
    void findJoinPieces();
    void findFormula();

    Text line_;
    std::vector<Call> calls_;
    /// The pairs from the left.
    std::vector<Pair> pairs_;
    /// Indexes into `pairs_` in the order of the expansion: by marker number, then from the
    /// left.
    std::vector<std::size_t> order_;
    std::vector<JoinPiece> joinPieces_;
    std::unique_ptr<NumericPlan> formula_;
    bool formulaChecksTheRun_ = false;
    mutable std::vector<double> slotValues_;
    mutable std::vector<std::u16string_view> joinViews_;
    mutable std::vector<Text> joinDigits_;
    mutable Results keptResults_;
    mutable bool resultsInUse_ = false;
    mutable Text spareText_;
    mutable Text targetName_;
    mutable VariableSlot targetSlot_;
    mutable MissBalance valueMisses_;
};

}  // namespace tandrel
