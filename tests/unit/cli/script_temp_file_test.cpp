// Tests of the running script's temporary file: where it goes, what it holds, its removal.
#include "script_temp_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "scratch_folder.h"
#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

namespace fs = std::filesystem;

// Checks the life of a file that holds a script: the first usable directory of a list receives it,
// only its owner may read or write it, a second one cannot exist beside it, and destruction
// removes it and restores the SIGTERM handler. The fixture makes two sibling folders in a scratch
// folder, which the tests pass as candidates in order of preference. The last test needs no folder
// and checks how the candidate list follows from two environment variables.
class ScriptTempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "first");
        fs::create_directories(root_ / "second");
    }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    // Must stay declared before root_, which refers to this object's path.
    testing::ScratchFolder scratch_{"tandrel-tempfile"};
    const fs::path& root_ = scratch_.path;
};

TEST_F(ScriptTempFileTest, HoldsTheScriptAndCrLfWithOwnerOnlyAccessUntilDestroyed) {
    fs::path created;
    {
        // The explicit length 7 keeps the zero byte, where a plain C string would end; the added
        // CR LF makes 9 bytes on disk.
        ScriptTempFile file({root_ / "first", root_ / "second"}, std::string("a\r\nb\0\x83\r", 7));
        created = file.path();
        EXPECT_EQ(created.parent_path(), root_ / "first");
        EXPECT_EQ(contents(created), std::string("a\r\nb\0\x83\r\r\n", 9));
        EXPECT_EQ(fs::status(created).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(fs::exists(created));
}

TEST_F(ScriptTempFileTest, GoesToTheNextDirectoryWhenOneCannotTakeIt) {
    ScriptTempFile file({root_ / "missing", root_ / "second"}, "");
    EXPECT_EQ(file.path().parent_path(), root_ / "second");
}

TEST_F(ScriptTempFileTest, FailsWhenNoDirectoryTakesIt) {
    EXPECT_THROW(ScriptTempFile({root_ / "missing"}, ""), Failure);
}

TEST_F(ScriptTempFileTest, OnlyOneAtATime) {
    ScriptTempFile file({root_ / "first"}, "");
    // The second directory is usable, so only the file still alive above can cause this failure.
    EXPECT_THROW(ScriptTempFile({root_ / "second"}, ""), Failure);
}

TEST_F(ScriptTempFileTest, SignalHandlersAreRestoredAfterwards) {
    struct sigaction before {
    }, during{}, after{};
    sigaction(SIGTERM, nullptr, &before);
    {
        ScriptTempFile file({root_ / "first"}, "");
        // With a null new action sigaction only reads the current handler.
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The handler reads the name from a buffer of PATH_MAX bytes, terminating zero included.
TEST_F(ScriptTempFileTest, NamesUpToThePathLimitAreUsed) {
    const std::size_t patternLength = std::string("/t-XXXXXX.swp").size();
    // The longest name that fits has PATH_MAX - 1 bytes; one byte more must send the file to the
    // second directory.
    for (std::size_t nameLength : {std::size_t{PATH_MAX} - 1, std::size_t{PATH_MAX}}) {
        fs::path deep = root_ / "first";
        std::size_t remaining = nameLength - patternLength - deep.string().size();
        while (remaining > 0) {
            // A slash goes before each component, hence the 1 held back; 200 stays below the usual
            // limit of 255 bytes for one name.
            std::size_t component = std::min<std::size_t>(200, remaining - 1);
            // With 202 bytes remaining, 200 plus a slash would leave 1, so 199 is taken and the
            // last 2 hold a slash and one letter.
            if (remaining - (component + 1) == 1) --component;  // never leave room for "/" only
            deep /= std::string(component, 'd');
            remaining -= component + 1;
        }
        ASSERT_EQ(deep.string().size() + patternLength, nameLength);
        fs::create_directories(deep);
        ScriptTempFile file({deep, root_ / "second"}, "");
        EXPECT_EQ(file.path().parent_path(), nameLength < PATH_MAX ? deep : root_ / "second")
            << nameLength;
    }
}

TEST(ScriptTempDirectories, ApplicationDirectoryThenRuntimeThenTemporary) {
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const char* savedTmp = std::getenv("TMPDIR");
    // Copied before the first setenv, which may invalidate what getenv returned.
    std::string runtime = savedRuntime ? savedRuntime : "";
    std::string tmp = savedTmp ? savedTmp : "";
    ::setenv("TMPDIR", "/var/tmp", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    EXPECT_EQ(scriptTempDirectories("/opt/app"),
              (std::vector<fs::path>{"/opt/app", "/run/user/7", "/var/tmp"}));
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty variable counts as unset, so no empty path enters the list.
    EXPECT_EQ(scriptTempDirectories("/opt/app"), (std::vector<fs::path>{"/opt/app", "/var/tmp"}));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(scriptTempDirectories("/opt/app"), (std::vector<fs::path>{"/opt/app", "/var/tmp"}));
    // The variable is already unset here, so only a saved value needs putting back; TMPDIR is
    // still set and needs both branches.
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    if (savedTmp)
        ::setenv("TMPDIR", tmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tandrel::cli
