// Host control of runs: interrupting from another thread, the step limit and the time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "exec_failure.h"
#include "recording_platform.h"
#include "tandrel/engine.h"
#include "tandrel/value.h"

namespace tandrel {
namespace {

using namespace std::chrono_literals;

// A loop whose body steps a counter, and one with an empty body: both never end.
const LineList kEndlessStepLoop = {u"i% << 0", u"while\u20391\u203A -1", u"i%++",
                                   u"loop\u20391\u203A"};
const LineList kEndlessEmptyLoop = {u"while\u20391\u203A -1", u"loop\u20391\u203A"};
// Nine executed lines: the first line, the while line, three passes of the step line and the
// retest of the condition after it, and the loop line.
const LineList kThreePasses = {u"i% << 0", u"while\u20391\u203A (i%<3)", u"i%++",
                               u"loop\u20391\u203A"};
constexpr std::uint64_t kThreePassesLines = 9;

class RunControl : public ::testing::Test {
protected:
    std::string failureOf(const LineList& lines) { return testing::execFailure(engine, lines); }

    // Runs `lines` on another thread, interrupts it from this one and gives the failure.
    std::string interrupted(const LineList& lines) {
        std::string failure;
        std::thread runner([&] { failure = failureOf(lines); });
        // Let the loop make some passes; interrupt() reaches only a run under way, so ask
        // until it has started.
        std::this_thread::sleep_for(20ms);
        while (!engine.interrupt()) std::this_thread::sleep_for(1ms);
        runner.join();
        return failure;
    }

    testing::RecordingPlatform platform;
    MainT engine{platform};
};

TEST_F(RunControl, InterruptEndsEndlessLoopsAndTheEngineLivesOn) {
    for (const LineList& loop : {kEndlessStepLoop, kEndlessEmptyLoop})
        EXPECT_EQ(interrupted(loop), "interrupted");
    // The stores keep what was done, each step stored whole.
    Text count = engine.get_var(u"i%").textForm();
    EXPECT_GT(std::stol(std::string(count.begin(), count.end())), 0);
    LineList later = {u"j% << 2 + 3"};
    engine.Exec(later, false);
    EXPECT_EQ(engine.get_var(u"j%").textForm(), u"5");
    EXPECT_TRUE(platform.events.empty());
}

// The interrupt brings the next check forward; a check the limits schedule meanwhile (every
// few lines under a time limit) must not put it back.
TEST_F(RunControl, InterruptEndsARunUnderEveryKindOfLimit) {
    const std::vector<RunLimits> limits = {
        {std::nullopt, std::nullopt},
        {std::uint64_t{1} << 60, std::nullopt},
        {std::nullopt, std::chrono::milliseconds(3'600'000)},
        {std::uint64_t{1} << 60, std::chrono::milliseconds(3'600'000)},
    };
    for (const RunLimits& limit : limits) {
        engine.setLimits(limit);
        for (const LineList& loop : {kEndlessStepLoop, kEndlessEmptyLoop})
            EXPECT_EQ(interrupted(loop), "interrupted");
    }
    engine.setLimits(RunLimits{});
    EXPECT_EQ(failureOf(kThreePasses), "no failure");
}

TEST_F(RunControl, InterruptWithoutARunDoesNothing) {
    EXPECT_FALSE(engine.interrupt());
    EXPECT_EQ(failureOf(kThreePasses), "no failure");
    EXPECT_EQ(engine.get_var(u"i%").textForm(), u"3");
}

TEST_F(RunControl, StepLimitAllowsExactlyItsNumberOfLines) {
    struct Case {
        std::uint64_t maxSteps;
        std::string failure;
    };
    const Case cases[] = {
        {kThreePassesLines, "no failure"},
        {kThreePassesLines - 1, "step limit: the run executed more than 8 lines"},
        {0, "step limit: the run executed more than 0 lines"},
    };
    for (const Case& c : cases) {
        engine.setLimits({c.maxSteps, std::nullopt});
        EXPECT_EQ(failureOf(kThreePasses), c.failure) << c.maxSteps;
    }
    // Each run has its own count: a second run under the same limit passes again.
    engine.setLimits({kThreePassesLines, std::nullopt});
    EXPECT_EQ(failureOf(kThreePasses), "no failure");
    EXPECT_EQ(failureOf(kThreePasses), "no failure");
}

TEST_F(RunControl, StepLimitStopsAnEmptyLoopAndKeepsWhatWasDone) {
    engine.setLimits({1000, std::nullopt});
    EXPECT_EQ(failureOf(kEndlessEmptyLoop), "step limit: the run executed more than 1000 lines");
    // 1000 lines: "i% << 0", the while line and 499 passes of a step line and a retest.
    EXPECT_EQ(failureOf(kEndlessStepLoop), "step limit: the run executed more than 1000 lines");
    EXPECT_EQ(engine.get_var(u"i%").textForm(), u"499");
    EXPECT_EQ(engine.limits().maxSteps, 1000u);
}

TEST_F(RunControl, TimeLimitNamesItsSeconds) {
    struct Case {
        std::chrono::milliseconds timeout;
        std::string failure;
    };
    const Case cases[] = {
        {20ms, "time limit: the run took longer than 0.02 s"},
        {0ms, "time limit: the run took longer than 0 s"},
        {-5ms, "time limit: the run took longer than 0 s"},
        {250ms, "time limit: the run took longer than 0.25 s"},
    };
    for (const Case& c : cases) {
        engine.setLimits({std::nullopt, c.timeout});
        EXPECT_EQ(failureOf(kEndlessStepLoop), c.failure);
    }
    // A timeout beyond the clock's range never expires; the run ends by itself.
    engine.setLimits({std::nullopt, std::chrono::milliseconds::max()});
    EXPECT_EQ(failureOf(kThreePasses), "no failure");
    engine.setLimits({});
    EXPECT_EQ(failureOf(kThreePasses), "no failure");
}

// One line of `searches` searches, each comparing some 250 million characters: without checks
// inside the line it takes several seconds.
LineList slowSearchLine(MainT& engine, int searches) {
    engine.add_var(u"s$", u"\"" + Text(32000, u'a') + u"\"");
    engine.add_var(u"t$", u"\"" + Text(15000, u'a') + u"b\"");
    Text line = u"x% << 0";
    for (int i = 1; i <= searches; ++i) {
        Text marker = u"\u0192" + fromUtf8(std::to_string(i)) + u"\u00A3";
        line += u" + " + marker + u"String.find(s$ \u00E6,\u00D8 t$)" + marker;
    }
    return {line};
}

// A run's limits are met within the line: the documented bound is milliseconds, the tests
// allow for a loaded machine and sanitizer builds. The line alone takes some 15 s, far longer
// in sanitizer builds, so the bound still tells.
constexpr auto kBound = 5s;

TEST_F(RunControl, InterruptAndTimeLimitEndASlowLineWithinTheBound) {
    LineList slow = slowSearchLine(engine, 200);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(interrupted(slow), "interrupted");
    EXPECT_LT(std::chrono::steady_clock::now() - started, kBound);
    engine.setLimits({std::nullopt, 50ms});
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf(slow), "time limit: the run took longer than 0.05 s");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms + kBound);
    EXPECT_TRUE(platform.events.empty());
}

// A platform whose message boxes take longer than the run may.
class SlowBoxPlatform : public testing::RecordingPlatform {
public:
    int messageBox(const Text& text, const Text& title, int style) override {
        std::this_thread::sleep_for(30ms);
        return RecordingPlatform::messageBox(text, title, style);
    }
};

TEST_F(RunControl, ARunPastItsTimeLimitNeverEndsAsASuccess) {
    SlowBoxPlatform slowBoxes;
    MainT boxEngine(slowBoxes);
    struct Case {
        MainT& engine;
        std::chrono::milliseconds timeout;
        LineList lines;
        std::string failure;
    };
    const Case cases[] = {
        // One line, under the count of lines between two looks at the clock.
        {engine, 0ms, {u"x% << 1"}, "time limit: the run took longer than 0 s"},
        // The last line's box outlasts the limit.
        {boxEngine,
         10ms,
         {u"\u01921\u00A3System.messagebox(\"wait\")\u01921\u00A3"},
         "time limit: the run took longer than 0.01 s"},
        {boxEngine, 10s, {u"\u01921\u00A3System.messagebox(\"wait\")\u01921\u00A3"}, "no failure"},
    };
    for (const Case& c : cases) {
        c.engine.setLimits({std::nullopt, c.timeout});
        EXPECT_EQ(testing::execFailure(c.engine, c.lines), c.failure) << c.timeout.count();
    }
}

}  // namespace
}  // namespace tandrel
