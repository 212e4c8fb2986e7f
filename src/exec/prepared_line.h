// The prepared layer: what a compiled line does, worked out once into operations on the values
// as stored, each of which either carries out a pass or says it does not cover it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "core/limits.h"
#include "eval/numeric_plan.h"
#include "eval/text_append.h"
#include "exec/line_kinds.h"
#include "store/named_store.h"
#include "store/variables.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

namespace exec {

/// What a prepared operation did with one pass: carried it out, or nothing at all, in which
/// case the line's test runs on the text path as if there were no operation.
enum class Outcome : std::uint8_t { done, notCovered };

using tandrel::VariableSlot;

/// A step line ("i%++", "i%--") on a number or untyped variable that holds a whole number.
/// Mirrors the executor's text-path step (`BlockRunner::step`): the variable's text read as a
/// number, one added or taken away, the sum written in the general number format and stored
/// with `add_var`. For a whole number whose sum stays below 10^15 in magnitude that text is
/// the number form of the sum, which the store holds as the number itself.
class PreparedStep {
public:
    /// The operation of a step on `name`; empty for a text or boolean variable, whose store
    /// checks or normalises the text, and for a step that stores the text back unchanged.
    static std::optional<PreparedStep> of(const Text& name, StepAction action);

    /// Carries the step on the variable `name` out; `notCovered`, with nothing done, when the
    /// store is full, the variable is missing, it holds anything but a whole number or the
    /// sum leaves the exact whole numbers.
    Outcome run(NamedStore& variables, const Text& name) {
        // The text path reads the variable with get_var (whose lookup fails on a full store)
        // and the locale's conversion, which reads a whole number's number form as that number
        // in every locale; its sum, a whole number below 10^15, is written as its digits in
        // every locale too.
        if (!misses_.givenUp() && variables.size() <= kMaxStoreEntries) {
            std::optional<std::size_t> at = slot_.find(variables, name);
            if (at && variables.stepWholeNumber(*at, delta_)) {
                misses_.covered();
                return Outcome::done;
            }
        }
        return missed();
    }

private:
    explicit PreparedStep(double delta) : delta_(delta) {}

    Outcome missed();

    VariableSlot slot_;
    MissBalance misses_;
    double delta_;  // 1 or -1, kept as the sum's type
};

/// A text assignment ("x% << expression") whose target is a number or untyped variable.
/// Mirrors `add_var` of the text the expression gives: a number variable takes any text not
/// enclosed in quotes, an untyped one any text, so the number form of a whole number is
/// stored as given, and the store holds it as the number itself.
class PreparedNumberTarget {
public:
    /// The target `name` as a number target; empty for a property, a text or a boolean
    /// variable.
    static std::optional<PreparedNumberTarget> of(const Text& name);

    /// Stores the exact whole number `value` (see `isExactWholeNumber`) under the target;
    /// `notCovered`, with nothing done, when the store is full or the target is not stored yet.
    Outcome store(NamedStore& variables, const Text& name, double value);

private:
    PreparedNumberTarget() = default;

    VariableSlot slot_;
};

/// The prepared operations of one compiled line, beside what its text says. Each covers one
/// of the line's tests and is tried before the text path of that test.
struct PreparedLine {
    /// The operation on the line's store: a " << " onto its own target, in place, or of one
    /// variable, into the target's room, or onto a number or untyped variable; or else a step.
    /// They share room: a line that is both a text assignment and a step line (a literal
    /// holding "++") keeps its text assignment's, and its step takes the text path.
    std::variant<std::monostate, TextAppend, TextCopy, PreparedNumberTarget, PreparedStep>
        operation;
    /// The whole-number plans of the "~" and " << " expressions and of a block's condition.
    PlannedExpression assignmentPlan;
    PlannedExpression textAssignmentPlan;
    PlannedExpression conditionPlan;
};

/// Carries out the stored-text assignment of `line` (see `TextAppend`, `TextCopy`).
Outcome runStoredTextAssignment(PreparedLine& line, EngineState& state);
/// The number target of `line`'s text assignment, or null.
inline PreparedNumberTarget* numberTargetOf(PreparedLine& line) {
    return std::get_if<PreparedNumberTarget>(&line.operation);
}
/// The step of `line`, or null.
inline PreparedStep* stepOf(PreparedLine& line) {
    return std::get_if<PreparedStep>(&line.operation);
}

}  // namespace exec
}  // namespace tandrel
