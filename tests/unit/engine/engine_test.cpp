// Creation, directory, version and the numbered error boxes.
#include "tandrel/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/intermediate_dir.h"
#include "core/state.h"
#include "core/text_convert.h"
#include "recording_platform.h"

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Builds engines on a RecordingPlatform and checks what they settle at construction and what they
// show. The folders are chosen while the engine is constructed, so a test sets the platform's
// appDir first and builds a new engine after changing the disk. TempDir provides real folders for
// this, and stateOf opens the engine's inner state where no public method shows it. Message boxes
// end up in the platform's `events`, where the error table reads them.
struct TempDir {
    // The process number keeps parallel test runs apart, and the object's address separates
    // folders that exist at the same time in one process.
    fs::path path =
        fs::temp_directory_path() / ("tandrel-engine-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

TEST(Engine, NewEngineAnswersVersionAndEmptyPlaceholders) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    EXPECT_EQ(engine.GetVersion(), u"0.0.1");
    EXPECT_TRUE(engine.get_var(u"").isEmpty());
    EXPECT_TRUE(engine.get_prp(u"").isEmpty());
    // Asking for empty names gives empty values quietly, with no error box.
    EXPECT_TRUE(platform.events.empty());
}

TEST(Engine, VersionWithoutRevisionHasTwoParts) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    // A revision of 0 is left out together with its dot: 0.0.1 becomes 0.0, not 0.0.0.
    stateOf(engine).versionRevision = 0;
    EXPECT_EQ(engine.GetVersion(), u"0.0");
    stateOf(engine).versionMajor = -2;
    EXPECT_EQ(engine.GetVersion(), u"-2.0");
}

TEST(Engine, SwapDirIsTheSwapEntryWhenItExists) {
    TempDir dir;
    testing::RecordingPlatform platform;
    platform.appDir = dir.path;
    {
        // This engine sees no swap entry and uses the application folder itself; it would not
        // notice one made later, hence the second engine below.
        MainT engine(platform);
        EXPECT_EQ(stateOf(engine).swapDir, fromPath(dir.path));
    }
    fs::create_directory(dir.path / "swap");
    MainT engine(platform);
    EXPECT_EQ(stateOf(engine).swapDir, fromPath(dir.path) + u"/swap");
}

TEST(Engine, SwapDirAcceptsAPlainFileNamedSwap) {
    TempDir dir;
    {
        std::FILE* f = std::fopen((dir.path / "swap").c_str(), "w");
        std::fclose(f);
    }
    testing::RecordingPlatform platform;
    platform.appDir = dir.path;
    MainT engine(platform);
    EXPECT_EQ(stateOf(engine).swapDir, fromPath(dir.path) + u"/swap");
    // A plain file cannot hold intermediate files: they go to the per-user directory.
    EXPECT_EQ(stateOf(engine).intermediateDir, platform.userDataDir());
}

// The per-user folder for joined scripts, used when the application's folder cannot be
// written to, is made for its owner alone.
TEST(Engine, PerUserIntermediateDirIsTheOwnersAlone) {
    TempDir dir;
    fs::path userDir = dir.path / "cache" / "tandrel";
    // With this mask an ordinary new folder would get mode 0755, so a result of 0700 has to be
    // asked for explicitly. The old mask returns right after the call, as it holds for the whole
    // process.
    mode_t previous = ::umask(022);
    fs::path chosen = chooseIntermediateDir(dir.path / "no-such-folder", userDir);
    ::umask(previous);
    EXPECT_EQ(chosen, userDir);
    struct stat status {};
    ASSERT_EQ(::stat(userDir.c_str(), &status), 0);
    // The wider mask also takes in the set-user, set-group and sticky bits, which must be clear.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // A writable application folder wins even though the per-user one exists by now.
    EXPECT_EQ(chooseIntermediateDir(dir.path, userDir), dir.path);
}

TEST(Engine, GetDirNeverEndsInSlash) {
    testing::RecordingPlatform platform;
    // The root folder is nothing but a slash, so dropping it leaves an empty text.
    platform.appDir = "/";
    MainT root(platform);
    EXPECT_EQ(root.GetDir().textForm(), u"");
    // A folder given to the constructor takes the place of the platform's, which is still "/"
    // here.
    MainT given(platform, fs::path("/opt/tools/"));
    EXPECT_EQ(given.GetDir().textForm(), u"/opt/tools");
}

struct ShowErrorCase {
    int16_t n;
    int16_t line;
    const char16_t* text;
    const char16_t* title;
};

TEST(Engine, ShowErrorTable) {
    // Number 8 ignores the line and has its own title. Numbers outside the known ones, 2 among
    // them, fall to the self-error, and the lines -32768 and 32767 are the ends of the 16-bit
    // range.
    const ShowErrorCase cases[] = {
        {1, -3, u"'(' or ')' Expected at line -3", u"Error"},
        {3, 7, u"Invalid arguments at line 7", u"Error"},
        {4, 12, u"Variable not found at line: 12", u"Error"},
        {5, 0, u"Invalid variable name at line: 0", u"Error"},
        {6, 32767, u"Error in formula at line: 32767", u"Error"},
        {7, -32768, u"Type mismatch at line: -32768", u"Error"},
        {8, 12, u"A instância do form deve ser aberta com o método 'open'", u"Erro"},
        {9, 1, u"Propriedade não encontrada: 1", u"Error"},
        {2, 5, u"Invalid error number!!", u"Self-Error"},
        {0, 5, u"Invalid error number!!", u"Self-Error"},
        {10, 5, u"Invalid error number!!", u"Self-Error"},
        {-1, 5, u"Invalid error number!!", u"Self-Error"},
    };
    for (const auto& c : cases) {
        // A new platform for each case, so its events hold just the box of this call.
        testing::RecordingPlatform platform;
        MainT engine(platform);
        engine.showError(c.n, c.line);
        // Stops the test when there is no box, since events[0] below would then be out of range.
        ASSERT_EQ(platform.events.size(), 1u) << c.n;
        EXPECT_EQ(platform.events[0].text, c.text) << c.n;
        EXPECT_EQ(platform.events[0].title, c.title) << c.n;
        EXPECT_EQ(platform.events[0].style, 0) << c.n;
    }
}

}  // namespace
}  // namespace tandrel
