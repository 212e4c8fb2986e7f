// The run limit options: the accepted ranges, at each bound and one past it, and the parsing.
#include "limit_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tandrel::cli {
namespace {

using std::chrono::milliseconds;

TEST(LimitOptions, StepLimitIsAWholeNumberFromOneToTheLargestExactJsonNumber) {
    const double top = static_cast<double>(kMaxStepLimit);
    const struct {
        double steps;
        std::optional<std::uint64_t> limit;
    } cases[] = {
        {1, 1},
        {1000, 1000},
        {top, kMaxStepLimit},
        {top * 2, std::nullopt},
        {0, std::nullopt},
        {-1, std::nullopt},
        {1.5, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stepLimitFrom(c.steps), c.limit) << c.steps;
}

TEST(LimitOptions, TimeoutIsAboveZeroAndAtMostAYearRoundedUpToMilliseconds) {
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
    std::vector<std::string> args = {"--max-steps", "5", "f.wj", "--timeout", "2.5"};
    RunLimits limits;
    ASSERT_TRUE(takeLimitOptions(args, limits));
    EXPECT_EQ(args, std::vector<std::string>{"f.wj"});
    EXPECT_EQ(limits.maxSteps, 5u);
    EXPECT_EQ(limits.timeout, milliseconds(2500));

    for (std::vector<std::string> bad : {std::vector<std::string>{"f.wj", "--timeout"},
                                         {"--max-steps", "five", "f.wj"},
                                         {"--timeout", "1,5", "f.wj"}}) {
        RunLimits ignored;
        EXPECT_FALSE(takeLimitOptions(bad, ignored)) << bad[0] << " " << bad[1];
    }
}

}  // namespace
}  // namespace tandrel::cli
