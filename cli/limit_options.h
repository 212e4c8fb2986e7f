// The options that bound runs, --max-steps N and --timeout SECONDS, for run, runc and serve.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tandrel/engine.h"

namespace tandrel::cli {

/// The largest step limit taken: 2^53, the largest whole number that a JSON number (a double)
/// holds exactly, so a limit means the same on the command line and in the host protocol.
constexpr std::uint64_t kMaxStepLimit = std::uint64_t{1} << 53;
/// The longest timeout taken, in seconds: one year. Anything longer is a mistake rather than a
/// bound, and the limit keeps the conversion to milliseconds far inside 64 bits.
constexpr double kMaxTimeoutSeconds = 365.0 * 24 * 60 * 60;

/// A step limit from a number as written (digits, a fraction, an exponent: "1000", "1e3"): a
/// whole number from 1 to kMaxStepLimit, read exactly, else empty. Read from the text and not
/// from a double, so that 2^53 + 1 is refused rather than taken as 2^53.
std::optional<std::uint64_t> stepLimitFrom(std::string_view written);
/// A timeout from seconds: more than 0 and at most kMaxTimeoutSeconds, rounded up to whole
/// milliseconds; else empty.
std::optional<std::chrono::milliseconds> timeoutFrom(double seconds);

/// Takes --max-steps N and --timeout SECONDS out of `args`, wherever they stand, into
/// `limits`. False after printing the problem on standard error.
bool takeLimitOptions(std::vector<std::string>& args, RunLimits& limits);

}  // namespace tandrel::cli
