// Numbers are read and written with a decimal point whatever locale the process has set; only
// the platform's number format changes the regional conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decimal_comma_locale.h"
#include "core/numbers.h"
#include "recording_platform.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using testing::DecimalCommaLocale;

TEST(ProcessLocale, LeadingNumbersReadAsStrtodInTheCLocale) {
    // Read before the locale is set, so that strtod is the plain "C" reading to compare with;
    // the texts past the double range are where the reading does not come from from_chars.
    const char* texts[] = {"1.5",
                           ".5e-3",
                           "-2.5E+2",
                           "5.",
                           "0.000",
                           "1e400",
                           "-1e400",
                           "1e-400",
                           "-1e-400",
                           "2e-324",
                           "3e-324",
                           "0.00001e-320",
                           "123456789e-330",
                           "9e99999999999999999999",
                           "1.7976931348623159e308",
                           "1.7976931348623157e308"};
    for (const char* text : texts) {
        double expected = std::strtod(text, nullptr);
        double read = leadingNumber(Text(text, text + std::strlen(text)));
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << text << " read as " << read;
    }
}

TEST(ProcessLocale, EvaluatorAndExecutorKeepTheDecimalPoint) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    DecimalCommaLocale locale;
    const std::pair<const char16_t*, const char16_t*> expressions[] = {
        {u"1.5*2", u"3"},
        {u"1/4", u".25"},
        {u"2^.5", u"1.4142135623731"},
        {u"1.5*10^20", u"1.5E+20"},
        {u"\u01921\u00a3Numeric.sqr(2.25)\u01921\u00a3*2", u"3"},
    };
    for (auto [expr, expected] : expressions)
        EXPECT_EQ(engine.Eval2(expr).textForm(), expected) << toUtf8(expr);

    LineList lines{u"f% << 1.5+1", u"g% << f% * 2", u"t$ << \"x\" & .5"};
    engine.Exec(lines, false);
    EXPECT_EQ(engine.get_var(u"f%").textForm(), u"2.5");
    EXPECT_EQ(engine.get_var(u"g%").textForm(), u"5");
    EXPECT_EQ(engine.get_var(u"t$").textForm(), u"\"x.5\"");
    EXPECT_TRUE(platform.boxTexts().empty());
}

TEST(ProcessLocale, RegionalConversionsFollowOnlyThePlatformFormat) {
    testing::RecordingPlatform platform;
    platform.format.decimalSeparator = u',';
    MainT engine(platform);
    DecimalCommaLocale locale;
    EXPECT_EQ(engine.Execute_Numeric(u"Numeric.sqr(2)").textForm(), u"1,4142135623731");
    platform.format.decimalSeparator = u'.';
    EXPECT_EQ(engine.Execute_Numeric(u"Numeric.sqr(2)").textForm(), u"1.4142135623731");
}

TEST(ProcessLocale, OverflowDescriptionsKeepTheDecimalPoint) {
    DecimalCommaLocale locale;
    try {
        toInt16(40000.5);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Overflow: 40000.500000 does not fit a 16-bit integer");
    }
}

}  // namespace
}  // namespace tandrel
