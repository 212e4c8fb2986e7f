// Number conversions: rounding, checked integer conversion, leading-number reading and the
// locale-aware formats.
#include "engine/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string describe(const Text& text) { return "'" + toUtf8(text) + "'"; }

// Widens each char by itself, which holds only for ASCII text such as the snprintf output passed
// in here.
Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }

// Groups the whole-number digits of `digits` by three with `separator`.
Text groupDigits(const Text& digits, char16_t separator) {
    // A separator of 0 means no grouping.
    if (separator == 0 || digits.size() <= 3) return digits;
    Text out;
    // The first group takes the digits left over from groups of three: "1234567" has lead 1, so
    // separators go before indexes 1 and 4.
    std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // The test i >= lead is needed because i - lead is unsigned: with "12345", lead is 2, and
        // at i = 1 the difference wraps to a multiple of 3, which would put a separator after the
        // first digit.
        if (i != 0 && (i - lead) % 3 == 0 && i >= lead) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace

double roundHalfEven(double value) { return std::nearbyint(value); }

int16_t toInt16(double value) {
    double r = roundHalfEven(value);
    // The range is tested after rounding, so 32767.4 fits and 32767.5 fails. The negated form also
    // refuses NaN, for which both comparisons are false.
    if (!(r >= -32768.0 && r <= 32767.0))
        throw Failure("Overflow: " + std::to_string(value) + " does not fit a 16-bit integer");
    return static_cast<int16_t>(r);
}

int32_t toInt32(double value) {
    double r = roundHalfEven(value);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw Failure("Overflow: " + std::to_string(value) + " does not fit a 32-bit integer");
    return static_cast<int32_t>(r);
}

// Reads as much of the front as forms a number and gives 0 when there is none; it does not fail.
// With skipBlanks, blanks inside the number are dropped too, so "1 2" reads as 12.
double leadingNumber(const Text& text, bool skipBlanks) {
    std::string chars;
    for (char16_t c : text) {
        if (skipBlanks && (c == u' ' || c == u'\t' || c == u'\n')) continue;
        // Stopping here keeps the narrowing cast from turning a wider character into an ASCII
        // digit.
        if (c > 0x7F) break;
        chars += static_cast<char>(c);
    }
    std::size_t i = 0;
    std::string number;
    if (i < chars.size() && (chars[i] == '+' || chars[i] == '-')) number += chars[i++];
    // Digits on either side of the point count, so ".5" and "5." are numbers while "-" and "." are
    // not.
    bool digits = false;
    while (i < chars.size() && isDigit(static_cast<char16_t>(chars[i]))) { number += chars[i++]; digits = true; }
    if (i < chars.size() && chars[i] == '.') {
        number += chars[i++];
        while (i < chars.size() && isDigit(static_cast<char16_t>(chars[i]))) { number += chars[i++]; digits = true; }
    }
    if (!digits) return 0;
    if (i < chars.size() && (chars[i] == 'E' || chars[i] == 'e')) {
        // The exponent is collected apart and added only once it has a digit, so "2e+" still reads
        // as 2.
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < chars.size() && (chars[j] == '+' || chars[j] == '-')) exponent += chars[j++];
        bool expDigits = false;
        while (j < chars.size() && isDigit(static_cast<char16_t>(chars[j]))) { exponent += chars[j++]; expDigits = true; }
        if (expDigits) number += exponent;
    }
    return std::strtod(number.c_str(), nullptr);
}

// Lets snprintf round to the significant digits in scientific form, then lays out those digits by
// their exponent, either plainly or with an "E" part.
Text formatGeneral(double value, int significantDigits, char16_t decimalSeparator,
                   bool leadingZero) {
    // Negative zero also ends here, so it shows no sign.
    if (value == 0) return u"0";
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
    char buffer[64];
    // The precision counts digits after the point, hence the minus 1. Rounding comes before the
    // exponent is read: 9.9996 to 4 digits is 1.000E+01, exponent 1.
    std::snprintf(buffer, sizeof buffer, "%.*E", significantDigits - 1, value);
    std::string s(buffer);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t ePos = s.find('E');
    int exponent = std::atoi(s.c_str() + ePos + 1);
    std::string mantissa;
    for (std::size_t i = 0; i < ePos; ++i)
        if (s[i] != '.') mantissa += s[i];
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    Text out = negative ? u"-" : u"";
    // With 15 digits, 1E+14 is written out in full and 1E+15 is not; at the small end 0.00001
    // stays plain and 0.000001 becomes 1E-06.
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
        // For 0.0025 the exponent is -3, so two zeros precede "25".
        out += Text(static_cast<std::size_t>(-exponent - 1), u'0');
        return out + ascii(mantissa);
    }
    auto wholeDigits = static_cast<std::size_t>(exponent) + 1;
    // Puts back zeros stripped from the mantissa: 1200 has mantissa "12" and four whole digits, so
    // two zeros return.
    if (mantissa.size() <= wholeDigits) {
        mantissa.append(wholeDigits - mantissa.size(), '0');
        return out + ascii(mantissa);
    }
    out += ascii(mantissa.substr(0, wholeDigits));
    out += decimalSeparator;
    return out + ascii(mantissa.substr(wholeDigits));
}

Text formatLocaleGeneral(double value, const NumberFormat& format) {
    return formatGeneral(value, 15, format.decimalSeparator, format.leadingZero);
}

Text formatLocaleFixed2(double value, const NumberFormat& format) {
    // Must come first, since the text of an infinity or NaN has no point to split at.
    if (!std::isfinite(value)) throw Failure("Overflow: the value is not a finite number");
    // The largest double has 309 whole digits, which fit with sign, point, decimals and
    // terminator.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string s(buffer);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t point = s.find('.');
    Text whole = ascii(s.substr(0, point));
    Text fraction = ascii(s.substr(point + 1));
    // A small negative such as -0.004 rounds to "-0.00" and loses its sign.
    if (negative && whole == u"0" && fraction == u"00") negative = false;
    Text out = negative ? u"-" : u"";
    if (whole != u"0" || format.leadingZero) out += groupDigits(whole, format.thousandsSeparator);
    return out + format.decimalSeparator + fraction;
}

// Unlike leadingNumber, the whole text apart from outer blanks must be a number; otherwise the
// result is empty.
std::optional<double> parseLocaleNumber(const Text& text, const NumberFormat& format) {
    std::size_t i = 0, end = text.size();
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; };
    while (i < end && blank(text[i])) ++i;
    while (end > i && blank(text[end - 1])) --end;
    std::string number;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) number += static_cast<char>(text[i++]);
    bool digits = false;
    // Thousands separators are skipped anywhere after the first digit, without checking group
    // sizes: with a comma, "1,2,3" reads as 123.
    while (i < end && (isDigit(text[i]) ||
                       (format.thousandsSeparator != 0 && text[i] == format.thousandsSeparator &&
                        digits))) {
        if (isDigit(text[i])) number += static_cast<char>(text[i]), digits = true;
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
        while (i < end && isDigit(text[i])) number += static_cast<char>(text[i++]), expDigits = true;
        // An "E" without digits refuses the whole text here.
        if (!expDigits) return std::nullopt;
    }
    if (i != end) return std::nullopt;
    double value = std::strtod(number.c_str(), nullptr);
    // A number too large for a double, such as "1e999", becomes infinite in strtod and is refused.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

double readLocaleNumber(const Text& text, const NumberFormat& format) {
    if (auto value = parseLocaleNumber(text, format)) return *value;
    throw Failure("Type mismatch: " + describe(text) + " is not a number");
}

bool readTruthValue(const Text& text, const NumberFormat& format) {
    // Numbers are tried first, and any value but 0 is true, so "0" is false and "-1" is true.
    if (auto value = parseLocaleNumber(text, format)) return *value != 0;
    std::size_t first = text.find_first_not_of(u' ');
    std::size_t last = text.find_last_not_of(u' ');
    // Text that is empty or only spaces becomes an empty word, which matches neither name and
    // fails below.
    Text lower = first == Text::npos ? Text() : text.substr(first, last - first + 1);
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (lower == u"true") return true;
    if (lower == u"false") return false;
    throw Failure("Type mismatch: " + describe(text) + " is not a truth value");
}

}  // namespace tandrel
