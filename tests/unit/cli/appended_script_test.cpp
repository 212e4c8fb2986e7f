// Tests of how a stand-alone program file splits into runner, marker and appended script.
#include "appended_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

// The record of the Database libraries stands between runner and marker; the script after the
// marker is the same either way.
TEST(BundledProgram, CarriesTheDatabaseSwitchBeforeTheMarker) {
    for (bool enabled : {false, true}) {
        auto program = bundledProgram("RUNNER", "a\r\n", enabled);
        ASSERT_TRUE(program);
        auto appended = appendedProgram(*program);
        ASSERT_TRUE(appended);
        EXPECT_EQ(appended->script, "a\r");
        EXPECT_EQ(appended->databaseEnabled, enabled);
        EXPECT_EQ(program->ends_with(M + "a\r\n"), true);
    }
    // Only bytes right before the marker count.
    auto appended = appendedProgram("RUN\n[tandrel: enable database]\nNER" + M + "a\r\n");
    ASSERT_TRUE(appended);
    EXPECT_FALSE(appended->databaseEnabled);
}

TEST(BundledProgram, RefusesARunnerThatCarriesAScript) {
    EXPECT_FALSE(bundledProgram("RUN" + M + "old\r\n", "new\r\n"));
}

std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Program files written into a fresh folder; this test program is the ELF runner.
class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tandrel-appended-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        runner_ = fileBytes("/proc/self/exe");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& bytes) {
        std::filesystem::path file = folder_ / ("program" + std::to_string(++count_));
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    std::filesystem::path folder_;
    std::string runner_;
    int count_ = 0;
};

TEST_F(ProgramFile, AnElfImageEndsWithItsFile) {
    EXPECT_EQ(elfImageEnd("/proc/self/exe"), runner_.size());
    EXPECT_EQ(elfImageEnd(write(runner_ + M + "x\r\n")), runner_.size());
    EXPECT_EQ(elfImageEnd(write("runner" + M + "x\r\n")), std::nullopt);
    EXPECT_EQ(elfImageEnd(write(runner_.substr(0, 64))), std::nullopt);  // headers cut off
}

TEST_F(ProgramFile, ScriptIsFoundAfterTheImageOrInAFileOfAnyOtherKind) {
    struct Case {
        const char* what;
        std::string program;
        std::optional<std::string> script;
    };
    // The last 7 bytes of the image (a field that no part of the image's layout depends on)
    // overwritten with the first half of the marker: a marker that begins inside the image.
    std::string overlapping = runner_.substr(0, runner_.size() - 7) + M + "z\r\n";
    const Case cases[] = {
        {"plain runner", runner_, std::nullopt},
        {"bundled program", runner_ + M + "a\r\nb\r\n", "a\r\nb\r"},
        {"bytes after the image, no marker", runner_ + "tail\r\n", std::nullopt},
        {"marker across the image's end", overlapping, "z\r"},
        {"not an ELF file", "runner" + M + "c\r\n", "c\r"},
        {"ELF headers cut off", runner_.substr(0, 64) + M + "d\r\n", "d\r"},
    };
    for (const Case& c : cases) EXPECT_EQ(appendedScriptOf(write(c.program)), c.script) << c.what;
    EXPECT_THROW(appendedScriptOf(write(runner_ + M)), Failure);
    EXPECT_THROW(appendedScriptOf(folder_ / "missing"), Failure);
}

}  // namespace
}  // namespace tandrel::cli
