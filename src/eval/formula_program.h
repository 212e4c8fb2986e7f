// Formulas whose numbers are filled in later: the token list worked out once for a shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tandrel/value.h"

namespace tandrel {

/// Where a filled-in number stands in a formula's text: [begin, end).
struct HoleSpan {
    std::size_t begin;
    std::size_t end;
};

/// What a compiled formula gives: a whole number, or a token of its own text left as it was.
struct ProgramResult {
    double value = 0;
    /// The token's text when the first token left is a fixed one ("=", "007"); else null.
    const Text* fixedText = nullptr;
    /// A "-" joined to a filled-in 0: its text is "-0", not the number form of its value.
    bool minusZero = false;
};

/// The tokens that EvalEQ cuts and joins from one formula text, in which some numbers are holes
/// to be filled in. The tokens a formula gives depend on the signs of its numbers but not on
/// their digits, so one program serves every formula of the same shape: the same text with
/// other whole numbers of the same signs in the holes. Running it does EvalEQ's sweeps on the
/// numbers instead of their texts, and holds only while every value stays a whole number of at
/// most 15 digits, whose number form reads back as the same number.
class FormulaProgram {
public:
    /// The program of `formula`, whose holes hold "1" for a number not below 0 and "-1" for a
    /// negative one. Empty when a token would take a part of a hole, or when cutting and
    /// joining fails (EvalEQ then fails too).
    static std::optional<FormulaProgram> compile(const Text& formula,
                                                 std::span<const HoleSpan> holes);

    /// EvalEQ's result with `holeValues` in the holes (of the signs compiled for). Empty when
    /// the evaluation fails, or a value computed on the way is not a whole number below 10^15
    /// in magnitude: EvalEQ of the text gives the answer then.
    std::optional<ProgramResult> run(std::span<const double> holeValues) const;

    /// The text EvalEQ gives for `result`.
    static Text textOf(const ProgramResult& result);

    /// The most numbers a formula's traced steps work on (its tokens, its results and a 0):
    /// they are kept on the stack while the formula runs. A longer formula runs its sweeps.
    static constexpr std::size_t kMostTracedNumbers = 64;

    /// Whether the formula runs its traced steps rather than its sweeps.
    bool traced() const { return traced_; }

    /// One token as compiled: a fixed text, a hole, or a "-" joined to a hole.
    struct Token {
        enum class Source : std::uint8_t { fixed, hole, negatedHole, computed };
        int op;
        Source source;
        std::size_t index;  // of the fixed text, or of the hole
        double value;       // the number a fixed token reads as
    };

    /// One operator of the sweeps as traced: the index of its sweep, and two numbers, each a
    /// token's number (numbered from 1 in the tokens' order), an earlier step's result
    /// (numbered on after the tokens) or 0 (number 0, the operand an operator does not read).
    /// A step whose `op` is `kSignGuard` computes nothing: see `runSteps`.
    struct TracedStep {
        std::uint8_t op;
        std::uint16_t left;
        std::uint16_t right;
    };
    /// The `op` of a step that tests a sign: number `left` is negative exactly when `right` is 1.
    /// The number after the operators' indices.
    static constexpr std::uint8_t kSignGuard = 20;
    /// The `op` of a "|" or "\\" step whose right number is a fixed whole number in the 32-bit
    /// range that the operator never fails on (not 0, and for "\\" not -1): only the left
    /// number is tested. Joined steps take them (see `NumericPlan`).
    static constexpr std::uint8_t kRemainderByFixed = 21;
    static constexpr std::uint8_t kIntegerQuotientByFixed = 22;

    /// How a list of steps ended: every step computed, a pass the text path must take (a value
    /// that is no exact whole number, a failure), or a sign guard that did not hold.
    enum class StepsEnd : std::uint8_t { done, notCovered, otherSigns };
    /// Runs `steps` on `numbers`, writing each step's result at `next` and after it. Each step
    /// gives what its sweep's operator gives on the two numbers, and the steps end
    /// `notCovered` where a value is not a whole number below 10^15 in magnitude or the
    /// operator fails (the text path writes that value's number form or shows the failure). A
    /// negative zero is kept as 0, whose number form it has. With `kWholeOperands` the caller
    /// knows that every number the steps read before they run is a whole number below 10^15 in
    /// magnitude and not a negative zero (as every result is), which spares some checks.
    /// Defined in eval/formula_steps.h, to be inlined where the steps run.
    template <bool kWholeOperands>
    static StepsEnd runSteps(std::span<const TracedStep> steps, double* numbers, std::size_t next);

    /// No number is the result: the sweeps leave no token, or fail whatever the numbers.
    static constexpr std::uint16_t kNoResult = 0xFFFF;

    /// The traced steps, in the sweeps' order (see `traced`), for a plan that joins the steps
    /// of several formulas; the tokens they number; the number of the result.
    const std::vector<TracedStep>& tracedSteps() const { return steps_; }
    const std::vector<Token>& tokens() const { return tokens_; }
    std::uint16_t resultNumber() const { return resultNumber_; }
    /// Whether both are traced and take the same steps on the same tokens: then the other
    /// signs they were compiled for make no difference to a pass.
    bool takesTheSameSteps(const FormulaProgram& other) const;

private:
    /// The operator of sweep `op` as the sweeps apply it; false where it fails.
    [[gnu::noinline]] static bool applyOperator(std::uint8_t op, double left, double right,
                                                double& value);
    void trace();
    std::optional<ProgramResult> runSweeps(std::span<const double> holeValues) const;
    std::optional<ProgramResult> runTraced(std::span<const double> holeValues) const;

    std::vector<Token> tokens_;
    std::vector<Text> fixedTexts_;
    std::uint32_t present_ = 0;  // the sweeps whose operator occurs
    // Which tokens the sweeps combine, and in which order, depends on the operators alone, not
    // on the numbers: the steps are traced once and then run on the numbers directly.
    std::vector<TracedStep> steps_;
    std::uint16_t resultNumber_ = kNoResult;
    bool traced_ = false;
};

}  // namespace tandrel
