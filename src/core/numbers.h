// Number conversions shared by the evaluator, the executor and the libraries.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tandrel/platform.h"
#include "tandrel/value.h"

namespace tandrel {

/// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, -2.5 -> -2).
double roundHalfEven(double value);
/// `value` rounded half to even as a 16-bit integer; a run-time failure when out of range.
int16_t toInt16(double value);
/// `value` rounded half to even as a 32-bit integer; a run-time failure when out of range.
int32_t toInt32(double value);

/// Reads the longest number at the start of `text`, independent of the locale: an optional
/// sign, digits with at most one ".", an optional exponent ("E"/"e", sign, digits). A text
/// without a leading number reads as 0. With `skipBlanks`, spaces, tabs and line feeds are
/// ignored wherever they stand (the reading of a boolean's leading number).
double leadingNumber(std::u16string_view text, bool skipBlanks = false);

/// The value of `text` when it is a whole number written as the number form writes one: "0",
/// or an optional "-" and 1 to 15 digits, the first not 0. Empty for any other text ("-0",
/// "007", "+5", "1.0", "5 ").
std::optional<double> wholeNumberFormValue(std::u16string_view text);

/// The magnitude below which every whole number is a double exactly and its number form is its
/// exact digits: 10^15, the first number of 16 digits, is past the 15 digits numbers are
/// written with.
inline constexpr double kExactWholeLimit = 1e15;

/// Whether `value` is a whole number below kExactWholeLimit in magnitude, a negative zero
/// included: a computed value whose number form ("0" for a negative zero) reads back as it.
inline bool isWholeBelowExactLimit(double value) {
    // Below the limit the value fits a 64-bit integer, which a fraction does not equal; a value
    // that is not finite fails the first test.
    return std::fabs(value) < kExactWholeLimit &&
           value == static_cast<double>(static_cast<std::int64_t>(value));
}
/// Whether `value` is a whole number below kExactWholeLimit in magnitude and not a negative
/// zero: a number whose number form is "0" or its digits after an optional "-", which
/// `wholeNumberFormValue` reads back as the same number.
inline bool isExactWholeNumber(double value) {
    return isWholeBelowExactLimit(value) && !(value == 0 && std::signbit(value));
}
/// Whether `value` is a whole number in the 32-bit range: `toInt32` gives it as it is.
inline bool isExactInt32(double value) {
    return value >= INT32_MIN && value <= INT32_MAX &&
           static_cast<double>(static_cast<std::int32_t>(value)) == value;
}
/// The length of the number form of `value`, an exact whole number (see `isExactWholeNumber`).
std::size_t wholeNumberFormLength(double value);
/// Writes the number form of `value`, an exact whole number, over `out` (its buffer kept).
/// The user's general format writes such a number the same way in every locale.
void writeWholeNumberForm(double value, Text& out);

/// The most significant digits a number is written with: 17 tell every double apart, more
/// would only show the decimal expansion of its binary value.
inline constexpr int kMaxSignificantDigits = 17;

/// Writes `value` in the shortest form with at most `significantDigits` digits: plain for
/// exponents from -5 to significantDigits - 1, otherwise mantissa, "E", sign and at least
/// two exponent digits ("1E+20", "1.23456789012346E+15", "1E-05"). Fails unless
/// `significantDigits` is from 1 to kMaxSignificantDigits.
Text formatGeneral(double value, int significantDigits, char16_t decimalSeparator,
                   bool leadingZero);

/// Numbers are written with at most this many significant digits, in the engine's number form
/// and in the user's general format alike.
inline constexpr int kGeneralDigits = 15;

/// The engine's number form, whatever the locale: shortest form, at most `kGeneralDigits`
/// significant digits, "." as the decimal point and no leading zero before it (".5", "-.25").
Text engineNumberForm(double value);
/// The user's general number format: shortest form, at most `kGeneralDigits` significant
/// digits, the locale's decimal separator and leading zero, no grouping.
Text formatLocaleGeneral(double value, const NumberFormat& format);
/// The user's fixed format with exactly two decimals and the locale's grouping.
Text formatLocaleFixed2(double value, const NumberFormat& format);
/// Reads a whole text as a number the way the user's locale writes it (spaces around it,
/// a sign, grouping separators in the whole part, the decimal separator, an exponent).
/// Empty when the text is not a number, the empty text included.
std::optional<double> parseLocaleNumber(const Text& text, const NumberFormat& format);
/// As `parseLocaleNumber`, but a text that is not a number is a run-time failure.
double readLocaleNumber(const Text& text, const NumberFormat& format);
/// The platform's truth value of a text: a number is true when not 0; "true" and "false"
/// in any case; anything else is a run-time failure.
bool readTruthValue(const Text& text, const NumberFormat& format);

}  // namespace tandrel
