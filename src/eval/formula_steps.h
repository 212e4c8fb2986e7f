// The traced steps of formulas run on numbers, one switch on the operator, inlined where they run.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>

#include "core/numbers.h"
#include "eval/formula_program.h"

namespace tandrel {
namespace formula_steps {

/// The operators by the index of their sweep, in the sweeps' order: a step names its
/// operator so.
enum Operator : std::uint8_t {
    kFactorial,
    kPower,
    kProduct,
    kQuotient,
    kIntegerQuotient,
    kRemainder,
    kDifference,
    kSum,
    kEqual,
    kNotEqual,
    kLess,
    kGreater,
    kLessOrEqual,
    kGreaterOrEqual,
    kNot,
    kAnd,
    kOr,
    kXor,
    kEqv,
    kImp,
    kSweepsIndexed
};

/// What a comparison gives: -1 when it holds, 0 when not.
inline double truth(bool holds) { return holds ? -1 : 0; }

// A 32-bit operator's operand that `toInt32` takes as it is. An operand known to be a whole
// number needs only its range tested.
template <bool kWhole>
inline bool takenAsInt32(double value) {
    if constexpr (kWhole) return value >= INT32_MIN && value <= INT32_MAX;
    return isExactInt32(value);
}

// The steps computed in place, each as its operator's function computes it, shared by
// `runSteps` and the short conditions of NumericPlan. Each writes its result to `value`; false
// where the step is left to the operator's function or to the text path.

// On exact whole numbers a sum, a difference or a product is a whole number, exact below 10^15
// (a product rounded past 2^53 is past 10^15 too), and a sum or a difference of numbers that
// are not -0 is not -0: only the range is left to test.
inline bool wholeSum(double left, double right, double& value) {
    value = left + right;
    return std::fabs(value) < kExactWholeLimit;
}
inline bool wholeDifference(double left, double right, double& value) {
    value = left - right;
    return std::fabs(value) < kExactWholeLimit;
}
inline bool wholeProduct(double left, double right, double& value) {
    // Adding 0 turns a -0 into 0 and leaves every other number as it is.
    value = left * right + 0.0;
    return std::fabs(value) < kExactWholeLimit;
}
// "|" and "\\" by a divisor tested when the steps were joined (see `kRemainderByFixed`), on a
// left operand that `toInt32` takes as it is.
template <bool kWhole>
inline bool remainderByFixed(double left, double right, double& value) {
    if (!takenAsInt32<kWhole>(left)) return false;
    value = static_cast<double>(std::int64_t{static_cast<std::int32_t>(left)} %
                                static_cast<std::int32_t>(right));
    return true;
}
template <bool kWhole>
inline bool integerQuotientByFixed(double left, double right, double& value) {
    if (!takenAsInt32<kWhole>(left)) return false;
    value = static_cast<double>(std::int64_t{static_cast<std::int32_t>(left)} /
                                static_cast<std::int32_t>(right));
    return true;
}

}  // namespace formula_steps

// Each case gives what the sweep's function in kSweeps gives: the comparisons always, "|" and
// "\\" on operands `toInt32` takes as they are (others, rounded or out of range, go to the
// function itself), "/" unless it divides by zero (which fails), a sum, a difference or a
// product of whole operands within 10^15 (see `wholeSum`).
template <bool kWholeOperands>
inline FormulaProgram::StepsEnd FormulaProgram::runSteps(std::span<const TracedStep> steps,
                                                         double* numbers, std::size_t next) {
    using namespace formula_steps;
    for (const TracedStep& step : steps) {
        const double left = numbers[step.left];
        const double right = numbers[step.right];
        // The operands of a 32-bit operator, as `toInt32` gives them, once they are tested.
        auto int32Operands = [left, right] {
            return takenAsInt32<kWholeOperands>(left) && takenAsInt32<kWholeOperands>(right);
        };
        auto leftInt = [left] { return std::int64_t{static_cast<std::int32_t>(left)}; };
        auto rightInt = [right] { return static_cast<std::int32_t>(right); };
        double value;
        switch (step.op) {
            case kSignGuard:
                if ((left < 0) != (step.right != 0)) return StepsEnd::otherSigns;
                continue;
            case kProduct:
                if constexpr (kWholeOperands) {
                    if (!wholeProduct(left, right, numbers[next++])) return StepsEnd::notCovered;
                    continue;
                }
                value = left * right;
                break;
            case kDifference:
                if constexpr (kWholeOperands) {
                    if (!wholeDifference(left, right, numbers[next++])) return StepsEnd::notCovered;
                    continue;
                }
                value = left - right;
                break;
            case kSum:
                if constexpr (kWholeOperands) {
                    if (!wholeSum(left, right, numbers[next++])) return StepsEnd::notCovered;
                    continue;
                }
                value = left + right;
                break;
            case kQuotient:
                if (right == 0) return StepsEnd::notCovered;
                value = left / right;
                break;
            case kEqual: numbers[next++] = truth(left == right); continue;
            case kNotEqual: numbers[next++] = truth(left != right); continue;
            case kLess: numbers[next++] = truth(left < right); continue;
            case kGreater: numbers[next++] = truth(left > right); continue;
            case kLessOrEqual: numbers[next++] = truth(left <= right); continue;
            case kGreaterOrEqual: numbers[next++] = truth(left >= right); continue;
            // The divisor was tested when the steps were joined.
            case kRemainderByFixed:
                if (remainderByFixed<kWholeOperands>(left, right, numbers[next])) {
                    ++next;
                    continue;
                }
                if (!applyOperator(kRemainder, left, right, value)) return StepsEnd::notCovered;
                break;
            case kIntegerQuotientByFixed:
                if (integerQuotientByFixed<kWholeOperands>(left, right, numbers[next])) {
                    ++next;
                    continue;
                }
                if (!applyOperator(kIntegerQuotient, left, right, value))
                    return StepsEnd::notCovered;
                break;
            case kRemainder:
            case kIntegerQuotient:
                if (int32Operands()) {
                    if (rightInt() == 0) return StepsEnd::notCovered;
                    std::int64_t result =
                        step.op == kRemainder ? leftInt() % rightInt() : leftInt() / rightInt();
                    // Past the range: only the quotient -2^31 / -1, which fails.
                    if (result > INT32_MAX) return StepsEnd::notCovered;
                    numbers[next++] = static_cast<double>(result);
                    continue;
                }
                [[fallthrough]];
            default:  // "!", "^"; the logical operators are keywords, which no step has
                if (!applyOperator(step.op, left, right, value)) return StepsEnd::notCovered;
                break;
        }
        // Not finite, a fraction or 10^15 and more: the text path writes its number form.
        if (!isWholeBelowExactLimit(value)) return StepsEnd::notCovered;
        numbers[next++] = value + 0.0;
    }
    return StepsEnd::done;
}

}  // namespace tandrel
