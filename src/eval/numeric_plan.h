// Expressions of whole numbers worked out once and evaluated on numbers on later passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/limits.h"
#include "core/numbers.h"
#include "eval/formula_program.h"
#include "eval/formula_steps.h"
#include "store/named_store.h"
#include "tandrel/value.h"

namespace tandrel {

/// The truth of a block's condition as a plan gives it: the number it computed is true when it
/// is not 0, a fixed text as `readTruthValue` reads it; `notCovered` leaves the pass to the text
/// path.
enum class ConditionTruth : std::uint8_t { fails, holds, notCovered };

/// An expression made only of variables, numbers written with digits, operators, parentheses
/// and spaces, as a loop condition or a counter's step is. Its working text is always the same
/// characters with the variables' texts between them, so its groups and their formulas are
/// found once; while every variable holds a whole number in the number form, a pass fills the
/// numbers into the formulas compiled for their signs (see `FormulaProgram`) and writes the
/// result. Anything else on a pass (a variable that is missing or holds another text, a value
/// that is not a whole number, a failure, a box) is left to `Eval2`, which then does the whole
/// evaluation from the text: the plan has done nothing that can be seen by then.
class NumericPlan {
public:
    /// The most numbers the joined steps work on: they are kept on the stack while they run.
    static constexpr std::size_t kMostJoinedNumbers = 256;
    /// A covered pass joins the steps at most this often: a plan whose steps cannot be joined
    /// (a "-" joined to a variable, a fixed text as its result) stops trying, and one whose
    /// values change their signs pass after pass keeps to the formulas of each group.
    static constexpr std::uint8_t kMostJoinings = 8;
    /// Formulas compiled for this many sign patterns are enough for any loop; more are not
    /// kept.
    static constexpr std::size_t kMostProgramsPerFormula = 8;

    /// A short condition (see `shortTruth`) has at most this many variables, steps before its
    /// last comparison and joined numbers, which it holds in the plan itself: most conditions
    /// of loops and if blocks have one or two of each, and a longer one, whose steps outweigh
    /// what the short form saves, takes `run`'s common pass.
    static constexpr std::size_t kMostShortVariables = 4;
    static constexpr std::size_t kMostShortSteps = 4;
    static constexpr std::size_t kMostShortNumbers = 16;

    /// The plan of `expression`; empty when the expression is of any other kind, or could
    /// join the variables' texts with the characters around them into other tokens. A name of
    /// `slotNames` stands for no stored variable but for the number handed to `run` at its
    /// index: what a library call puts in its place, written as the number form writes it.
    static std::optional<NumericPlan> of(const Text& expression,
                                         std::span<const Text> slotNames = {});

    /// What `Eval2` gives for the expression with the values in `variables` and the slots'
    /// numbers in `slotValues` (whole numbers below 10^15, no -0); its text is
    /// `FormulaProgram::textOf` of it. Empty when this pass is not one the plan covers. A
    /// fixed text it points to lives as long as the plan.
    std::optional<ProgramResult> run(const NamedStore& variables,
                                     std::span<const double> slotValues = {});

    /// The truth of the expression as a block's condition (see `ConditionTruth`) on a pass that
    /// its short condition covers: `run`'s common pass of a plan of few variables and steps,
    /// with its last comparison read as a truth. `notCovered` on every other pass, which `run`
    /// then takes as it takes any.
    ConditionTruth shortTruth(const NamedStore& variables);

    /// Whether a covered pass has joined the steps of the plan's groups into one list.
    bool joined() const { return joined_.has_value(); }
    /// Whether the joined steps are held as a short condition (see `shortTruth`).
    bool hasShortCondition() const { return shortAt_ != kNoStamp; }
    /// How often covered passes have joined the steps, or tried to.
    std::uint8_t joinings() const { return joinings_; }

private:
    /// A part of a group's formula: fixed characters, a variable, or an inner group's value.
    struct Element {
        enum class Kind : std::uint8_t { text, variable, group } kind;
        Text text;          // the characters of a text element
        std::size_t index;  // of the variable or the inner group
    };
    /// What fills one hole of a group's formula: a variable's value or an inner group's.
    struct Hole {
        bool group;
        std::size_t index;
    };
    struct Group {
        std::vector<Element> elements;
        std::vector<Hole> holes;  // in the order of the elements
        // Programs by the signs of the holes (bit k set: hole k is negative); empty where
        // the formula of those signs has none.
        std::vector<std::pair<std::uint64_t, std::optional<FormulaProgram>>> programs;
        // The index in `programs` of the signs the last pass had, which a loop's next pass
        // mostly has; past the end when there is none.
        std::size_t lastProgram = kMostProgramsPerFormula;
    };
    struct Variable {
        Text name;
        bool
            afterMinus;  // a "-" stands right before one of its places: with a "-" of its own, "--"
        std::size_t position = 0;
        std::optional<std::size_t> slot;  // the index of its number in `run`'s slot values
    };

    /// `run` of any pass; `run` itself takes the common one.
    [[gnu::noinline]] std::optional<ProgramResult> runInFull(const NamedStore& variables,
                                                             std::span<const double> slotValues);
    const FormulaProgram* programFor(Group& group, std::uint64_t signs);
    bool lookUp(const NamedStore& variables);
    std::optional<ProgramResult> runGroups();

    /// The traced steps of every group's formula joined into one list, for the signs of one
    /// pass: numbered as one formula's are, with the variables' values from number 1 on, then
    /// the fixed numbers, then the results. A sign guard among them sends a pass of other signs
    /// to the formulas of its own signs group by group.
    struct Joined {
        std::vector<FormulaProgram::TracedStep> steps;
        // 0, room for the variables, the fixed numbers, room for the results: a pass writes
        // the variables' values and the results in place.
        std::vector<double> numbers;
        std::uint16_t firstResult = 0;
        std::uint16_t result = 0;
        bool wholeFixedNumbers = true;  // every fixed number is an exact whole number
    };

    std::vector<std::uint64_t> signsThatMatter();
    void join();

    /// The joined steps of the common pass of a condition with at most kMostVariables variables
    /// and kMostSteps steps before its last comparison, at fixed places in the plan. A last
    /// step that computes a number (or no step at all) leaves the test that the result is not
    /// 0, which is the truth of its number form, as the last comparison.
    struct ShortCondition {
        static constexpr std::size_t kMostVariables = kMostShortVariables;
        static constexpr std::size_t kMostSteps = kMostShortSteps;
        static constexpr std::size_t kMostNumbers = kMostShortNumbers;
        std::uint8_t variables = 0;
        std::uint8_t steps = 0;
        std::uint8_t firstResult = 0;
        // The last comparison: its two numbers, and the outcomes in which it holds (bit 0: the
        // left one is less, bit 1: equal, bit 2: greater).
        std::uint8_t left = 0;
        std::uint8_t right = 0;
        std::uint8_t holdsWhen = 0;
        std::array<std::uint32_t, kMostVariables> positions{};
        // A variable's value below its lowest is the text path's: 0 after a "-", where a
        // negative value would make "--", else -infinity.
        std::array<double, kMostVariables> lowest{};
        std::array<FormulaProgram::TracedStep, kMostSteps> stepList{};
        std::array<double, kMostNumbers> numbers{};  // as the joined numbers
    };
    /// A reset stamp no store ever has.
    static constexpr std::uint64_t kNoStamp = UINT64_MAX;
    void shortenCondition();
    /// The steps of the short condition; false when they are not covered.
    [[gnu::noinline]] bool runShortSteps();

    std::vector<Variable> variables_;
    std::vector<Group> groups_;     // inner groups before the groups that hold them; last the line
    bool lineIsOneGroup_ = false;   // the line is its last group in parentheses
    std::uint64_t lookedUpAt_ = 0;  // the store's reset stamp when the positions were found
    std::vector<double> values_;
    std::vector<double> groupValues_;
    std::vector<double> holeValues_;
    std::optional<Joined> joined_;
    // The joined steps take `run`'s common pass: their fixed numbers are whole and every
    // variable is read from the store.
    bool commonPass_ = false;
    std::uint8_t joinings_ = 0;
    // The store's reset stamp at which `shortCondition_` holds the variables' positions;
    // kNoStamp while the plan has none.
    std::uint64_t shortAt_ = kNoStamp;
    ShortCondition shortCondition_;
};

inline std::optional<ProgramResult> NumericPlan::run(const NamedStore& variables,
                                                     std::span<const double> slotValues) {
    // The common pass, as `runInFull` runs it, inlined where the plan runs: joined steps on whole
    // numbers, every value read from the store, the positions still valid.
    if (commonPass_ && variables.resetStamp() == lookedUpAt_ &&
        variables.size() <= kMaxStoreEntries) {
        double* numbers = joined_->numbers.data();
        for (std::size_t k = 0; k < variables_.size(); ++k) {
            const Variable& variable = variables_[k];
            auto value = variables.wholeNumberAt(variable.position);
            if (!value || (*value < 0 && variable.afterMinus)) return std::nullopt;
            numbers[k + 1] = *value;
        }
        switch (FormulaProgram::runSteps<true>(joined_->steps, numbers, joined_->firstResult)) {
            case FormulaProgram::StepsEnd::done: return ProgramResult{numbers[joined_->result]};
            case FormulaProgram::StepsEnd::notCovered: return std::nullopt;
            case FormulaProgram::StepsEnd::otherSigns: break;
        }
    }
    return runInFull(variables, slotValues);
}

inline ConditionTruth NumericPlan::shortTruth(const NamedStore& variables) {
    // `run`'s common pass: its one stamp test also says that the plan has a short condition.
    ShortCondition& condition = shortCondition_;
    if (variables.resetStamp() != shortAt_ || variables.size() > kMaxStoreEntries)
        return ConditionTruth::notCovered;
    for (std::size_t k = 0; k < condition.variables; ++k) {
        auto value = variables.wholeNumberAt(condition.positions[k]);
        if (!value || *value < condition.lowest[k]) return ConditionTruth::notCovered;
        condition.numbers[k + 1] = *value;
    }
    if (condition.steps == 1) {
        // One step, the most common length: the steps computed in place are inline here, any
        // other goes to `runSteps` out of line, so that the loops testing conditions keep their
        // registers.
        using namespace formula_steps;
        const FormulaProgram::TracedStep& step = condition.stepList[0];
        const double left = condition.numbers[step.left];
        const double right = condition.numbers[step.right];
        double& value = condition.numbers[condition.firstResult];
        bool computed;
        switch (step.op) {
            case kSum: computed = wholeSum(left, right, value); break;
            case kDifference: computed = wholeDifference(left, right, value); break;
            case kProduct: computed = wholeProduct(left, right, value); break;
            case FormulaProgram::kRemainderByFixed:
                computed = remainderByFixed<true>(left, right, value);
                break;
            case FormulaProgram::kIntegerQuotientByFixed:
                computed = integerQuotientByFixed<true>(left, right, value);
                break;
            default: computed = runShortSteps(); break;
        }
        if (!computed) return ConditionTruth::notCovered;
    } else if (condition.steps != 0 && !runShortSteps()) {
        return ConditionTruth::notCovered;
    }
    // The comparisons' rule (formula_steps.h) on whole numbers, none of them NaN.
    const double left = condition.numbers[condition.left];
    const double right = condition.numbers[condition.right];
    const unsigned outcome = unsigned{left >= right} + unsigned{left > right};
    return (condition.holdsWhen >> outcome) & 1 ? ConditionTruth::holds : ConditionTruth::fails;
}

/// How a prepared operation fares on its passes. One that missed `kMissesBeforeGivingUp` times
/// and more often than it covered is given up for good, so a line whose values leave what the
/// operation covers (a loop whose quotients leave whole numbers, as `i / 3` does) costs what
/// the text path costs and little more.
class MissBalance {
public:
    /// Misses after which an operation that missed more often than it covered is given up.
    static constexpr std::uint8_t kMissesBeforeGivingUp = 16;

    /// Counts a covered pass.
    void covered() {
        if (missesOverCovered_ > kLowestMissBalance) --missesOverCovered_;
    }
    /// Counts a pass not covered; true when the operation is given up now.
    bool missed() {
        ++missesOverCovered_;
        if (misses_ < kMissesBeforeGivingUp) ++misses_;
        givenUp_ = misses_ >= kMissesBeforeGivingUp && missesOverCovered_ > 0;
        return givenUp_;
    }
    /// Whether the operation was given up: it is not tried again.
    bool givenUp() const { return givenUp_; }

private:
    /// The misses less the covered passes is held no lower than this: an operation that
    /// covered so many more passes than it missed is as good as one that never missed. Two
    /// bytes hold it, so that a balance takes four bytes in each prepared line.
    static constexpr std::int16_t kLowestMissBalance = -(1 << 14);

    std::uint8_t misses_ = 0;  // counted up to kMissesBeforeGivingUp
    bool givenUp_ = false;
    std::int16_t missesOverCovered_ = 0;  // the misses less the covered passes
};

/// The plan of one expression that is evaluated again and again (a line's expression, a
/// call's argument), made when the expression is evaluated for the second time: one evaluated
/// only once (a line of a straight script) costs less on the text path than planned. A plan
/// that misses again and again is given up (see `MissBalance`).
class PlannedExpression {
public:
    /// What `Eval2` gives for this evaluation of `expression` with the values in `variables`
    /// (see `NumericPlan::run`); empty when there is no plan, it does not cover this pass, or
    /// it was given up: the text path evaluates the expression then.
    std::optional<ProgramResult> run(const Text& expression, const NamedStore& variables) {
        if (!plan_) {
            if (evaluations_ >= 2) return std::nullopt;
            prepare(expression);
            if (!plan_) return std::nullopt;
        }
        std::optional<ProgramResult> result = plan_->run(variables);
        if (result)
            misses_.covered();
        else if (misses_.missed())
            plan_.reset();
        return result;
    }

    /// The truth of this evaluation of `expression`, a block's condition, as the executor's
    /// text path reads the value `Eval2` gives (`BlockRunner::conditionOnTextPath`: a number
    /// not 0, a fixed text in the user's `format`, one that is no truth value failing as
    /// there); `notCovered` when `run` would be empty, counted as `run` counts it.
    ConditionTruth truth(const Text& expression, const NamedStore& variables,
                         const NumberFormat& format) {
        if (plan_) [[likely]] {
            ConditionTruth truth = plan_->shortTruth(variables);
            if (truth != ConditionTruth::notCovered) {
                misses_.covered();
                return truth;
            }
        }
        return truthInFull(expression, variables, format);
    }

    /// Whether the expression has a plan that is still tried.
    bool planned() const { return plan_ != nullptr; }

private:
    /// `truth` of any pass; `truth` itself takes the short condition's.
    [[gnu::noinline]] ConditionTruth truthInFull(const Text& expression,
                                                 const NamedStore& variables,
                                                 const NumberFormat& format);
    /// Counts an evaluation; the second makes the plan.
    void prepare(const Text& expression);
    [[gnu::noinline]] static ConditionTruth truthOfFixedText(const Text& text,
                                                             const NumberFormat& format);

    std::uint8_t evaluations_ = 0;
    MissBalance misses_;
    std::unique_ptr<NumericPlan> plan_;
};

}  // namespace tandrel
