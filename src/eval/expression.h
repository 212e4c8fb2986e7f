// The expression front end: library calls and properties expanded, variables substituted,
// the stretches between literals resolved and the pieces joined at "&".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;
class CallReadings;
class PreparedCalls;
class VariableSlot;

/// What an executor line keeps of its library calls from one pass to the next: their prepared
/// calls, once the memory of call readings has made them, held while that memory has not started
/// afresh (after which the line's text finds them again). Empty, it costs one pointer.
class CallSite {
public:
    CallSite();
    ~CallSite();
    CallSite(CallSite&&) noexcept;
    CallSite& operator=(CallSite&&) noexcept;

    /// The prepared calls of `line` (the same text object on every pass), as
    /// `CallReadings::prepared` gives them. The site holds those of the first text it is
    /// asked for (calls that a run is still using are kept, and given, until it ends); those
    /// of another text are kept in `found` for the caller.
    const PreparedCalls* prepared(CallReadings& readings, const Text& line,
                                  std::shared_ptr<const PreparedCalls>& found);
    /// The slot of the variable the site's line stores its value in; null until the site
    /// holds prepared calls.
    VariableSlot* targetSlot();

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

/// The value of expression `expr`; it always holds a text (`Eval2`).
Value evaluate(EngineState& state, const Text& expr);

/// `evaluate` of `expr` for `addVariable` under `target`. When the line's prepared library
/// calls give a value that add_var would store unchanged (a text literal onto a text or
/// untyped variable, a whole number onto a number or untyped one, the variable stored
/// already), it is stored here as add_var stores it, and nothing is returned; otherwise the
/// value is returned for the caller to store.
std::optional<Value> evaluateForStore(EngineState& state, const Text& target, const Text& expr);
/// `evaluateForStore` of the assignment a line makes on every pass, with what the line keeps
/// of its calls: `site` serves this one target alone.
std::optional<Value> evaluateForStore(EngineState& state, const Text& target, const Text& expr,
                                      CallSite& site);

/// What a block's condition came to: its truth, when the line's prepared calls give the
/// condition the number form of an exact whole number (read as that number), or else the
/// value `evaluate` gives, whose truth the caller reads.
struct ConditionValue {
    std::optional<bool> truth;
    Value value;
};
/// `evaluate` of the condition `expr` a block line tests on every pass, with what the line
/// keeps of its calls.
ConditionValue evaluateCondition(EngineState& state, const Text& expr, CallSite& site);

/// The text of `expr`'s value without its outermost pair of double quotes (`FormatEval`).
Text evaluateUnquoted(EngineState& state, const Text& expr);

/// `result`, the text form of an expression's value, without its outermost pair of quotes
/// when it begins and ends with one. A lone quote has no text between its quotes: a run-time
/// failure.
Text withoutOuterQuotes(Text result);

}  // namespace tandrel
