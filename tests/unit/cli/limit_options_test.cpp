// The run limit options: the accepted ranges, at each bound and one past it, and the parsing.
#include "limit_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tandrel::cli {
namespace {

using std::chrono::milliseconds;

// Read exactly from the text: 2^53 + 1 is refused, not rounded to the double 2^53.
TEST(LimitOptions, StepLimitIsAWholeNumberFromOneToTheLargestExactJsonNumber) {
    // What must be whole is the value, not its spelling: 12.5E1 is 125 and 100e-2 is 1, while
    // 15e-1 is 1.5 and gives nothing. Exponents far beyond a double's range are refused in both
    // directions.
    const struct {
        const char* steps;
        std::optional<std::uint64_t> limit;
    } cases[] = {
        {"1", 1},
        {"1000", 1000},
        {"1e3", 1000},
        {"1000.000", 1000},
        {"12.5E1", 125},
        {"100e-2", 1},
        {"9007199254740992", kMaxStepLimit},
        {"9.007199254740992e15", kMaxStepLimit},
        {"9007199254740993", std::nullopt},
        {"18014398509481984", std::nullopt},
        {"1e16", std::nullopt},
        {"1e9999999999", std::nullopt},
        {"0", std::nullopt},
        {"0.000", std::nullopt},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"15e-1", std::nullopt},
        {"1e-9999999999", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"five", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stepLimitFrom(c.steps), c.limit) << c.steps;
}

// Rounding goes up so that a tiny positive timeout never becomes zero: 0.0001 seconds is 0.1 ms
// and gives 1 ms. The upper bound, 365 days, is itself accepted.
TEST(LimitOptions, TimeoutIsAboveZeroAndAtMostAYearRoundedUpToMilliseconds) {
    // NaN compares false with both bounds, so it needs a row of its own: a check that only looks
    // for values too small or too large would let it through.
    const struct {
        double seconds;
        std::optional<milliseconds> timeout;
    } cases[] = {
        {1, milliseconds(1000)},
        {0.25, milliseconds(250)},
        {0.0001, milliseconds(1)},
        {kMaxTimeoutSeconds, milliseconds(31'536'000'000)},
        {kMaxTimeoutSeconds + 1, std::nullopt},
        {0, std::nullopt},
        {-1, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(timeoutFrom(c.seconds), c.timeout) << c.seconds;
}

TEST(LimitOptions, OptionsAreTakenOutWhereverTheyStand) {
    // Options stand on both sides of the file name, so taking out the first pair moves everything
    // after it; only the file name may remain.
    std::vector<std::string> args = {"--max-steps", "5", "f.wj", "--timeout", "2.5"};
    RunLimits limits;
    ASSERT_TRUE(takeLimitOptions(args, limits));
    EXPECT_EQ(args, std::vector<std::string>{"f.wj"});
    EXPECT_EQ(limits.maxSteps, 5u);
    EXPECT_EQ(limits.timeout, milliseconds(2500));

    // An option without a value, a count that is no number, and a decimal comma. Each list is
    // copied because the call edits its argument.
    for (std::vector<std::string> bad : {std::vector<std::string>{"f.wj", "--timeout"},
                                         {"--max-steps", "five", "f.wj"},
                                         {"--timeout", "1,5", "f.wj"}}) {
        RunLimits ignored;
        EXPECT_FALSE(takeLimitOptions(bad, ignored)) << bad[0] << " " << bad[1];
    }
}

}  // namespace
}  // namespace tandrel::cli
