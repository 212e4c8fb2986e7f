// Number conversions: rounding, checked integer conversion, leading-number reading and the
// locale-aware formats.
#include "core/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string describe(const Text& text) { return "'" + toUtf8(text) + "'"; }

Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }

/// Whole numbers of at most this many digits are below 10^15, which a double holds exactly.
constexpr int kExactDigits = 15;

/// A whole number of at most `kExactDigits` digits is below 10^15, which a double holds
/// exactly: computed from its digits it is the very double that strtod reads from them
/// (negative zero included).
class ExactWholeNumber {
public:
    /// Adds a digit; false once there are too many digits for an exact value.
    bool addDigit(char16_t digit) {
        if (++digits_ > kExactDigits) return false;
        magnitude_ = magnitude_ * 10 + (digit - u'0');
        return true;
    }
    bool hasDigits() const { return digits_ != 0; }
    double value(bool negative) const {
        auto magnitude = static_cast<double>(magnitude_);
        return negative ? -magnitude : magnitude;
    }

private:
    int digits_ = 0;
    int64_t magnitude_ = 0;
};

/// The characters a leading number is read from: those of the text up to its first character
/// above 0x7F, without spaces, tabs and line feeds when blanks are skipped. At the end it gives
/// NUL, which no part of a number is, so the end stops a number as any other character does.
class LeadingCharacters {
public:
    LeadingCharacters(std::u16string_view text, bool skipBlanks)
        : text_(text), skipBlanks_(skipBlanks) {}

    char16_t peek() {
        while (skipBlanks_ && at_ < text_.size() && isBlank(text_[at_])) ++at_;
        if (at_ == text_.size() || text_[at_] > 0x7F) return u'\0';
        return text_[at_];
    }
    /// The character `peek` gave, which is not NUL; moves past it.
    char take() { return static_cast<char>(text_[at_++]); }

private:
    static bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

    std::u16string_view text_;
    bool skipBlanks_;
    std::size_t at_ = 0;
};

/// The leading number of `text` when it is a whole number of at most `kExactDigits` digits:
/// an optional sign and digits, followed by neither a point nor an exponent letter. Nothing
/// for any other text, which the general reading takes.
std::optional<double> leadingWholeNumber(std::u16string_view text, bool skipBlanks) {
    LeadingCharacters chars(text, skipBlanks);
    bool negative = chars.peek() == '-';
    if (negative || chars.peek() == '+') chars.take();
    ExactWholeNumber whole;
    while (isDigit(chars.peek()))
        if (!whole.addDigit(chars.take())) return std::nullopt;
    char16_t after = chars.peek();
    if (!whole.hasDigits() || after == '.' || after == 'E' || after == 'e') return std::nullopt;
    return whole.value(negative);
}

/// The value of a whole text, without its blanks, that is an optional sign and at most
/// `kExactDigits` digits (no grouping separator); nothing for any other text.
std::optional<double> wholeNumber(std::u16string_view text) {
    bool negative = !text.empty() && text.front() == u'-';
    if (negative || (!text.empty() && text.front() == u'+')) text.remove_prefix(1);
    ExactWholeNumber whole;
    for (char16_t c : text)
        if (!isDigit(c) || !whole.addDigit(c)) return std::nullopt;
    if (!whole.hasDigits()) return std::nullopt;
    return whole.value(negative);
}

/// The value that strtod gives in the "C" locale for an unsigned decimal number past the
/// range of a double: infinity for a huge one, zero for a tiny one. Such a number is above
/// 10^308 or below 10^-323, so the decimal exponent of its first significant digit tells them
/// apart by its sign.
double beyondRange(std::string_view number) {
    std::size_t exponentAt = number.find_first_of("eE");
    std::string_view mantissa = number.substr(0, exponentAt);
    // Exponents this far out are already past either end; the cap keeps the sum from overflowing.
    constexpr long long kExponentCap = 1'000'000'000;
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = number.substr(exponentAt + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (negative || digits.front() == '+')) digits.remove_prefix(1);
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
        if (negative) exponent = -exponent;
    }
    std::string_view whole = mantissa.substr(0, mantissa.find('.'));
    std::size_t firstWholeDigit = whole.find_first_not_of('0');
    long long scale = 0;
    if (firstWholeDigit != std::string_view::npos) {
        scale = static_cast<long long>(whole.size() - firstWholeDigit);
    } else if (whole.size() < mantissa.size()) {
        std::string_view fraction = mantissa.substr(whole.size() + 1);
        scale = -static_cast<long long>(std::min(fraction.find_first_not_of('0'), fraction.size()));
    }
    return exponent + scale > 0 ? HUGE_VAL : 0.0;
}

/// Reads a number written as an optional sign, digits with at most one ".", and an optional
/// exponent, with at least one digit in the mantissa: the nearest double, as strtod reads it
/// in the "C" locale, whatever locale the process has set.
double readDecimal(std::string_view number) {
    bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (negative || number.front() == '+')) number.remove_prefix(1);
    double value = 0;
    auto read = std::from_chars(number.data(), number.data() + number.size(), value);
    if (read.ec == std::errc::result_out_of_range) value = beyondRange(number);
    return negative ? -value : value;
}

/// Powers of ten up to 10^kExactDigits, all held exactly.
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

/// The general form of a whole number below 10^significantDigits (at most `kExactDigits`
/// digits): its decimal digits. The general path gives the same, because such a number is
/// printed without rounding, its exponent is below significantDigits so it is written plain,
/// and the trailing zeros it strips from the mantissa are put back as whole digits. Nothing
/// for any other value, which takes the general path.
std::optional<Text> wholeNumberForm(double value, int significantDigits) {
    if (significantDigits < 1 || significantDigits > kExactDigits) return std::nullopt;
    if (!(std::fabs(value) < kPowersOfTen[significantDigits]) || value != std::trunc(value))
        return std::nullopt;
    char buffer[24];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
    return Text(buffer, written.ptr);
}

// The two writers below use std::to_chars with a precision, which gives exactly what printf
// gives for the same conversion in the "C" locale: the exact binary value rounded to the
// precision, a tie to the even digit (the default rounding mode, which the engine never
// changes). Only the case of the exponent letter differs from "%E": it is "e" here.

/// The finite `value` in scientific form with `fractionDigits` digits after the point
/// ("%.*e"), for 0 <= fractionDigits < kMaxSignificantDigits.
std::string scientificDigits(double value, int fractionDigits) {
    // Sign, digit, point, fraction, "e", sign and three exponent digits.
    char buffer[kMaxSignificantDigits + 8];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific, fractionDigits);
    return std::string(buffer, written.ptr);
}

/// `value` in fixed form with `fractionDigits` digits after the point ("%.*f"), for
/// 0 <= fractionDigits <= 6.
std::string fixedDigits(double value, int fractionDigits) {
    // Sign, the 309 whole digits of the largest double, point and six decimals.
    char buffer[320];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                 fractionDigits);
    return std::string(buffer, written.ptr);
}

/// `value` as std::to_string writes it in the "C" locale ("%f"), whatever the process locale.
std::string sixDecimals(double value) { return fixedDigits(value, 6); }

// Groups the whole-number digits of `digits` by three with `separator`.
Text groupDigits(const Text& digits, char16_t separator) {
    if (separator == 0 || digits.size() <= 3) return digits;
    Text out;
    std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i - lead) % 3 == 0 && i >= lead) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace

double roundHalfEven(double value) { return std::nearbyint(value); }

/// `value` rounded half to even as an `Int`; a run-time failure naming `what` when out of range.
template <typename Int>
Int roundedInteger(double value, const char* what) {
    // A whole number in range is its own rounding: the common case skips the rounding call.
    if (value >= std::numeric_limits<Int>::min() && value <= std::numeric_limits<Int>::max()) {
        auto whole = static_cast<Int>(value);
        if (whole == value) return whole;
    }
    double r = roundHalfEven(value);
    if (!(r >= std::numeric_limits<Int>::min() && r <= std::numeric_limits<Int>::max()))
        throw Failure("Overflow: " + sixDecimals(value) + " does not fit a " + what);
    return static_cast<Int>(r);
}

int16_t toInt16(double value) { return roundedInteger<int16_t>(value, "16-bit integer"); }

int32_t toInt32(double value) { return roundedInteger<int32_t>(value, "32-bit integer"); }

std::optional<double> wholeNumberFormValue(std::u16string_view text) {
    if (text == u"0") return 0.0;
    std::size_t digitsFrom = !text.empty() && text.front() == u'-' ? 1 : 0;
    if (text.size() == digitsFrom || text[digitsFrom] == u'0' || text.front() == u'+')
        return std::nullopt;
    return wholeNumber(text);
}

std::size_t wholeNumberFormLength(double value) {
    // 0 has one digit, as 1 has; or-ing in 1 never changes the count of the other numbers. The
    // magnitude, below 10^15, fits a signed 64-bit integer, to and from which a double converts
    // in one instruction (an unsigned one takes several).
    auto magnitude = static_cast<std::int64_t>(std::fabs(value)) | 1;
    // 1233 / 4096 is just above log10(2): the estimate is the digit count or one less.
    auto estimate = static_cast<std::size_t>(
        (std::bit_width(static_cast<std::uint64_t>(magnitude)) * 1233) >> 12);
    std::size_t digits =
        estimate + (static_cast<double>(magnitude) >= kPowersOfTen[estimate] ? 1 : 0);
    return digits + (value < 0 ? 1 : 0);
}

void writeWholeNumberForm(double value, Text& out) {
    constexpr std::size_t kMostCharacters = 16;  // a "-" and 15 digits
    char16_t digits[kMostCharacters];
    std::size_t first = kMostCharacters;
    auto magnitude = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::fabs(value)));
    do {
        digits[--first] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--first] = u'-';
    out.assign(digits + first, kMostCharacters - first);
}

double leadingNumber(std::u16string_view text, bool skipBlanks) {
    if (auto whole = leadingWholeNumber(text, skipBlanks)) return *whole;
    LeadingCharacters chars(text, skipBlanks);
    std::string number;
    if (chars.peek() == '+' || chars.peek() == '-') number += chars.take();
    bool digits = false;
    while (isDigit(chars.peek())) {
        number += chars.take();
        digits = true;
    }
    if (chars.peek() == '.') {
        number += chars.take();
        while (isDigit(chars.peek())) {
            number += chars.take();
            digits = true;
        }
    }
    if (!digits) return 0;
    if (chars.peek() == 'E' || chars.peek() == 'e') {
        chars.take();
        std::string exponent(1, 'e');
        if (chars.peek() == '+' || chars.peek() == '-') exponent += chars.take();
        bool exponentDigits = false;
        while (isDigit(chars.peek())) {
            exponent += chars.take();
            exponentDigits = true;
        }
        if (exponentDigits) number += exponent;
    }
    return readDecimal(number);
}

Text formatGeneral(double value, int significantDigits, char16_t decimalSeparator,
                   bool leadingZero) {
    if (significantDigits < 1 || significantDigits > kMaxSignificantDigits)
        throw Failure("Numbers are written with 1 to " + std::to_string(kMaxSignificantDigits) +
                      " significant digits, not " + std::to_string(significantDigits));
    if (value == 0) return u"0";
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
    if (auto whole = wholeNumberForm(value, significantDigits)) return std::move(*whole);
    std::string s = scientificDigits(value, significantDigits - 1);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t ePos = s.find('e');
    int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string mantissa;
    for (std::size_t i = 0; i < ePos; ++i)
        if (s[i] != '.') mantissa += s[i];
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    Text out = negative ? u"-" : u"";
    if (exponent < -5 || exponent >= significantDigits) {
        out += static_cast<char16_t>(mantissa[0]);
        if (mantissa.size() > 1) {
            out += decimalSeparator;
            out += ascii(mantissa.substr(1));
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + ascii(exp);
    }
    if (exponent < 0) {
        if (leadingZero) out += u'0';
        out += decimalSeparator;
        out += Text(static_cast<std::size_t>(-exponent - 1), u'0');
        return out + ascii(mantissa);
    }
    auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    if (mantissa.size() <= wholeDigits) {
        mantissa.append(wholeDigits - mantissa.size(), '0');
        return out + ascii(mantissa);
    }
    out += ascii(mantissa.substr(0, wholeDigits));
    out += decimalSeparator;
    return out + ascii(mantissa.substr(wholeDigits));
}

Text engineNumberForm(double value) { return formatGeneral(value, kGeneralDigits, u'.', false); }

Text formatLocaleGeneral(double value, const NumberFormat& format) {
    return formatGeneral(value, kGeneralDigits, format.decimalSeparator, format.leadingZero);
}

Text formatLocaleFixed2(double value, const NumberFormat& format) {
    if (!std::isfinite(value)) throw Failure("Overflow: the value is not a finite number");
    std::string s = fixedDigits(value, 2);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t point = s.find('.');
    Text whole = ascii(s.substr(0, point));
    Text fraction = ascii(s.substr(point + 1));
    if (negative && whole == u"0" && fraction == u"00") negative = false;
    Text out = negative ? u"-" : u"";
    if (whole != u"0" || format.leadingZero) out += groupDigits(whole, format.thousandsSeparator);
    return out + format.decimalSeparator + fraction;
}

std::optional<double> parseLocaleNumber(const Text& text, const NumberFormat& format) {
    std::size_t i = 0, end = text.size();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; };
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    if (auto whole = wholeNumber(std::u16string_view(text).substr(i, end - i))) return whole;
    std::string number;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) number += static_cast<char>(text[i++]);
    bool digits = false;
    while (i < end && (isDigit(text[i]) || (format.thousandsSeparator != 0 &&
                                            text[i] == format.thousandsSeparator && digits))) {
        if (isDigit(text[i])) {
            number += static_cast<char>(text[i]);
            digits = true;
        }
        ++i;
    }
    if (i < end && text[i] == format.decimalSeparator) {
        number += '.';
        ++i;
        while (i < end && isDigit(text[i])) number += static_cast<char>(text[i++]), digits = true;
    }
    if (!digits) return std::nullopt;
    if (i < end && (text[i] == u'E' || text[i] == u'e')) {
        number += 'e';
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) number += static_cast<char>(text[i++]);
        bool expDigits = false;
        while (i < end && isDigit(text[i]))
            number += static_cast<char>(text[i++]), expDigits = true;
        if (!expDigits) return std::nullopt;
    }
    if (i != end) return std::nullopt;
    double value = readDecimal(number);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

double readLocaleNumber(const Text& text, const NumberFormat& format) {
    if (auto value = parseLocaleNumber(text, format)) return *value;
    throw Failure("Type mismatch: " + describe(text) + " is not a number");
}

bool readTruthValue(const Text& text, const NumberFormat& format) {
    if (auto value = parseLocaleNumber(text, format)) return *value != 0;
    std::size_t first = text.find_first_not_of(u' ');
    std::size_t last = text.find_last_not_of(u' ');
    Text lower = first == Text::npos ? Text() : text.substr(first, last - first + 1);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (lower == u"true") return true;
    if (lower == u"false") return false;
    throw Failure("Type mismatch: " + describe(text) + " is not a truth value");
}

}  // namespace tandrel
