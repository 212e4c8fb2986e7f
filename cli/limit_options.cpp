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
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint64_t> stepLimitFrom(double steps) {
    if (!(steps >= 1) || steps > static_cast<double>(kMaxStepLimit) || std::floor(steps) != steps)
        return std::nullopt;
    return static_cast<std::uint64_t>(steps);
}

std::optional<std::chrono::milliseconds> timeoutFrom(double seconds) {
    if (!(seconds > 0) || seconds > kMaxTimeoutSeconds) return std::nullopt;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
}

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
            limits.maxSteps = number ? stepLimitFrom(*number) : std::nullopt;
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
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + 2));
    }
    return true;
}

}  // namespace tandrel::cli
