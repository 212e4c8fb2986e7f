// The Numeric library: random numbers, square roots and number-to-text.
#include <cmath>

#include "core/numbers.h"
#include "core/state.h"
#include "lib/library.h"
#include "lib/random_sequence.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// Random numbers are single precision, written with at most this many significant digits.
constexpr int kRandomDigits = 7;

// No argument or a positive one: the next number; 0: the last number again; negative: a
// restart whose first number depends on the argument alone.
Value random(const LibraryCall& call) {
    RandomSequence& sequence = processRandomSequence();
    float value = 0;
    if (call.args.empty()) {
        value = sequence.next();
    } else {
        float control = readLocaleSingle(argumentText(call, 0), call.state.numberFormat());
        if (control < 0)
            value = sequence.restart(control);
        else if (control == 0)
            value = sequence.last();
        else
            value = sequence.next();
    }
    NumberFormat format = call.state.numberFormat();
    return Value(formatGeneral(value, kRandomDigits, format.decimalSeparator, format.leadingZero));
}

Value squareRoot(const LibraryCall& call) {
    NumberArgument argument = argumentNumber(call, 0);
    double x = argument.number(call);
    if (x < 0)
        throw Failure("Invalid procedure call: square root of the negative number '" +
                      toUtf8(argument.text()) + "'");
    return Value(formatLocaleGeneral(std::sqrt(x), call.state.numberFormat()));
}

Value toText(const LibraryCall& call) { return literalOf(argumentText(call, 0)); }

constexpr LibraryEntry kNumericEntries[] = {
    {u"Numeric.()", false, 0, 0, zeroResult, emptyResult},
    {u"Numeric.rnd(", true, 0, 1, random, emptyResult},
    {u"Numeric.sqr(", true, 1, 1, squareRoot, emptyResult},
    {u"Numeric.toString(", true, 1, 1, toText, emptyResult},
};

}  // namespace

std::span<const LibraryEntry> numericEntries() { return kNumericEntries; }

}  // namespace tandrel
