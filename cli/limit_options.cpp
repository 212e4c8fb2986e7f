// Reading the run limits from the command line, and the checks shared with the host protocol.
#include "limit_options.h"

#include <charconv>
#include <cmath>
#include <iostream>

namespace tandrel::cli {
namespace {

// The whole text as a number, read with a decimal point whatever the locale.
std::optional<double> numberText(const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over after the number refuses it, so "5s" is no number. "inf" and "nan" do parse
    // here and are turned away by the range check in timeoutFrom.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Splits the text into whole digits, fraction and exponent, folds them into one digit string with
// a power of ten, and computes in integers only, so no rounding can occur.
std::optional<std::uint64_t> stepLimitFrom(std::string_view written) {
    std::size_t at = 0;
    // Takes the run of digits at `at`, which may be empty, and leaves `at` on the first character
    // after it.
    auto digitsFrom = [&] {
        std::size_t from = at;
        while (at < written.size() && written[at] >= '0' && written[at] <= '9') ++at;
        return written.substr(from, at - from);
    };
    std::string_view whole = digitsFrom(), fraction;
    if (at < written.size() && written[at] == '.') {
        ++at;
        fraction = digitsFrom();
    }
    long exponent = 0;
    if (at < written.size() && (written[at] == 'e' || written[at] == 'E')) {
        ++at;
        bool negative = at < written.size() && written[at] == '-';
        if (at < written.size() && (written[at] == '-' || written[at] == '+')) ++at;
        std::string_view digits = digitsFrom();
        if (digits.empty()) return std::nullopt;
        // Past this many digits the exponent alone puts the number out of range (or below 1).
        constexpr std::size_t kExponentDigits = 6;
        for (char d : digits.substr(0, kExponentDigits)) exponent = exponent * 10 + (d - '0');
        if (digits.size() > kExponentDigits) exponent = 10 * exponent + 1;
        if (negative) exponent = -exponent;
    }
    if (at != written.size() || (whole.empty() && fraction.empty())) return std::nullopt;
    // The number is `significant` times ten to the power `exponent`, with no zero at either
    // end of `significant`.
    std::string significant = std::string(whole) + std::string(fraction);
    // Joining the fraction to the whole part shifts the point: "1.5e3" becomes 15 with exponent 3
    // - 1 = 2, which is 1500.
    exponent -= static_cast<long>(fraction.size());
    std::size_t first = significant.find_first_not_of('0');
    // Only zeros means the value 0, below the smallest limit. Past this check a nonzero digit
    // exists, so the stripping loop below ends before the string is empty.
    if (first == std::string::npos) return std::nullopt;
    significant.erase(0, first);
    while (significant.back() == '0') {
        significant.pop_back();
        ++exponent;
    }
    constexpr long kLimitDigits = 16;  // 2^53 has 16 digits
    // With trailing zeros gone, a negative exponent means a real fraction: "2.50" is 25 with
    // exponent -1 and is refused, while "2.50e1" is 25 with exponent 0. At most 16 digits also
    // keeps the arithmetic below from overflowing 64 bits.
    if (exponent < 0 || static_cast<long>(significant.size()) + exponent > kLimitDigits)
        return std::nullopt;
    std::uint64_t steps = 0;
    for (char d : significant) steps = steps * 10 + static_cast<std::uint64_t>(d - '0');
    for (long k = 0; k < exponent; ++k) steps *= 10;
    // The digit count alone lets through 16-digit numbers above 2^53, such as 9999999999999999.
    if (steps > kMaxStepLimit) return std::nullopt;
    return steps;
}

std::optional<std::chrono::milliseconds> timeoutFrom(double seconds) {
    // Written as a negation so that NaN, for which every comparison is false, is refused too.
    if (!(seconds > 0) || seconds > kMaxTimeoutSeconds) return std::nullopt;
    // Rounding up keeps a tiny timeout from becoming zero: 0.0001 seconds gives 1 millisecond.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
}

// When an option is repeated the last one wins. On failure, the options before the faulty one are
// already removed from `args` and stored in `limits`.
bool takeLimitOptions(std::vector<std::string>& args, RunLimits& limits) {
    for (std::size_t i = 0; i < args.size();) {
        bool steps = args[i] == "--max-steps";
        if (!steps && args[i] != "--timeout") {
            ++i;
            continue;
        }
        std::optional<double> number;
        if (i + 1 < args.size()) number = numberText(args[i + 1]);
        if (steps) {
            limits.maxSteps = i + 1 < args.size() ? stepLimitFrom(args[i + 1]) : std::nullopt;
            if (!limits.maxSteps) {
                std::cerr << "tandrel: --max-steps needs a whole number from 1 to " << kMaxStepLimit
                          << "\n";
                return false;
            }
        } else {
            limits.timeout = number ? timeoutFrom(*number) : std::nullopt;
            if (!limits.timeout) {
                std::cerr << "tandrel: --timeout needs a number of seconds above 0 and at most "
                          << static_cast<std::uint64_t>(kMaxTimeoutSeconds) << "\n";
                return false;
            }
        }
        // Removes the option and its value; a missing value has already returned false, so both
        // exist. `i` stays put because the next argument moves into its place.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 2));
    }
    return true;
}

}  // namespace tandrel::cli
