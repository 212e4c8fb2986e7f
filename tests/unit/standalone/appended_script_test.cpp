// Tests of how a stand-alone program file splits into runner, marker and appended script.
#include "appended_script.h"

#include <gtest/gtest.h>

#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

const std::string M = scriptMarker();

TEST(ScriptMarker, IsTheFourteenAsciiBytes) {
    EXPECT_EQ(M.size(), 14u);
    std::string expected = "<t>Tandr";
    expected += "el</t>";
    EXPECT_EQ(M, expected);
}

TEST(AppendedScript, SplitsAtTheFirstMarkerAndDropsTheLastByte) {
    struct Case {
        std::string program;
        std::optional<std::string> script;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"runner only", std::nullopt},
        {M.substr(0, 13), std::nullopt},                 // one byte short of a marker
        {"run" + M.substr(0, 13) + "x", std::nullopt},   // broken marker
        {"runner" + M + "\n", ""},                       // exactly one byte after it
        {"runner" + M + "a\r\nb\r\n", "a\r\nb\r"},       // final LF dropped
        {M + "a\r\n", "a\r"},                            // marker at the very start
        {"r" + M + "x" + M + "y\r\n", "x" + M + "y\r"},  // later markers are script
        {"r" + M + M + "\r\n", M + "\r"},
        {"r" + M.substr(0, 7) + M + "z\r\n", "z\r"},  // partial prefix before it
        {std::string("r\0\xff", 3) + M + std::string("\0\x83\r\n", 4), std::string("\0\x83\r", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(appendedScript(c.program), c.script) << c.program;
}

TEST(AppendedScript, MarkerEndingAtTheLastByteIsAFailure) {
    EXPECT_THROW(appendedScript("runner" + M), Failure);
    EXPECT_THROW(appendedScript(M), Failure);
}

TEST(BundledProgram, AppendsMarkerAndScriptEndingInCrLf) {
    struct Case {
        std::string script;
        std::string appended;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n"},  // as the precompiler writes it: unchanged
        {"a\r\nb", "a\r\nb\r\n"},      // last line without a line end
        {"a\r\nb\r", "a\r\nb\r\r\n"},  // a lone CR is not a CR LF
        {"a\n", "a\n\r\n"},           {"", "\r\n"},
    };
    for (const Case& c : cases) {
        auto program = bundledProgram("RUNNER", c.script);
        ASSERT_TRUE(program);
        EXPECT_EQ(*program, "RUNNER" + M + c.appended);
    }
}

TEST(BundledProgram, ScriptSurvivesTheRoundTrip) {
    const std::string script = "x$ << \"" + M + "\"\r\nexit\r\n";
    auto program = bundledProgram("RUNNER", script);
    ASSERT_TRUE(program);
    EXPECT_EQ(appendedScript(*program), script.substr(0, script.size() - 1));
}

TEST(BundledProgram, RefusesARunnerThatCarriesAScript) {
    EXPECT_FALSE(bundledProgram("RUN" + M + "old\r\n", "new\r\n"));
}

}  // namespace
}  // namespace tandrel::cli
