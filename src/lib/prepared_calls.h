// A line's library calls read once: their order, targets and readings, and the text around them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "lib/call_expansion.h"
#include "tandrel/value.h"

namespace tandrel {

struct CallReading;
class CallReadings;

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

    /// The text `expandCalls` gives for the line: the same calls run in the same order, with
    /// the same checks of the run's limits and of the line's length, the same boxes and
    /// failures.
    Text expand(EngineState& state) const;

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

    Text runCall(EngineState& state, Value& latest, std::size_t call) const;
    Text lineWithResults(const std::vector<Text>& results, int upToNumber) const;

    Text line_;
    std::vector<Call> calls_;
    /// The pairs from the left.
    std::vector<Pair> pairs_;
    /// Indexes into `pairs_` in the order of the expansion: by marker number, then from the
    /// left.
    std::vector<std::size_t> order_;
};

}  // namespace tandrel
