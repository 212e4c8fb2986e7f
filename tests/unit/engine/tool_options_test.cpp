// The host options a tool chooses: source reading, starting values, the intermediate folder,
// runs compiled in memory and the count of error boxes; all off by default.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine_test.h"
#include "scratch_folder.h"

namespace tandrel::testing {
namespace {

namespace fs = std::filesystem;

class ToolOptions : public EngineTest {
protected:
    ToolOptions() : folder("tool-options") { engine.setIntermediateDir(folder.path); }

    Text write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps \n and \r\n exactly as given. The temporary stream closes at the end
        // of this statement, so the bytes are written out before a caller gets the path.
        std::ofstream(folder.path / name, std::ios::binary) << bytes;
        return fromUtf8((folder.path / name).string());
    }

    std::string read(const std::string& name) {
        std::ifstream in(folder.path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ScratchFolder folder;
};

TEST_F(ToolOptions, ByDefaultALineFeedAloneDoesNotEndALine) {
    Text source = write("a.wccj", "x = 1\ny = 2\n");
    Text compiled = fromUtf8((folder.path / "a.wj").string());
    ASSERT_TRUE(engine.PreCompiler(source, compiled));
    // The letter of script files: one line, whose line feed the compiled line keeps.
    EXPECT_EQ(read("a.wj"), "x << 1\ny << 2\n\r\n");
    EXPECT_TRUE(lastPrecompilation(engine).conversions.empty());
    // Under this reading each line feed ends a line: the same source, compiled again over a.wj,
    // gives two CRLF lines and one conversion entry counting both feeds.
    engine.setSourceReading(kEditorSourceReading);
    ASSERT_TRUE(engine.PreCompiler(source, compiled));
    EXPECT_EQ(read("a.wj"), "x << 1\r\ny << 2\r\n");
    ASSERT_EQ(lastPrecompilation(engine).conversions.size(), 1u);
    EXPECT_EQ(lastPrecompilation(engine).conversions[0].lineFeedLines, 2u);
    expectNoBox();
}

TEST_F(ToolOptions, UnreadableSourceFailsWithItsPlace) {
    engine.setSourceReading(kEditorSourceReading);
    Text source = write("a.wccj", "x = 1\n\xE2\x86\x92");
    EXPECT_THROW(engine.Run(source), Failure);
    const auto& unreadable = lastPrecompilation(engine).unreadableSource;
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->file, source);
    EXPECT_EQ(unreadable->problem.line, 2);
    EXPECT_EQ(unreadable->problem.column, 1);
    expectNoBox();
}

TEST_F(ToolOptions, StartingValuesAreStoredAfterEveryReset) {
    engine.setStartingValues({{u"name$", Value(u"\"Ana\"")}}, {{u"System.arg1", Value(u"\"x\"")}});
    Text source = write("a.wccj", "System.messagebox(name$ & System.arg1)\r\n");
    engine.Run(source);
    // The values are set once, yet this second run, from the compiled script, must show Anax as
    // well.
    engine.RunC(compiledNameFor(engine, source));
    expectBoxTexts({u"Anax", u"Anax"});
}

TEST_F(ToolOptions, RunInMemoryWritesNoCompiledScript) {
    Text source = write("a.wccj", "System.messagebox(\"mem\")\r\n");
    runInMemory(engine, source);
    std::string bytes = "System.messagebox(\"given\")\r\n";
    runInMemory(engine, u"<stdin>", &bytes);
    expectBoxTexts({u"mem", u"given"});
    EXPECT_FALSE(fs::exists(folder.path / "a.wj"));
    EXPECT_TRUE(fs::exists(folder.path / "swap.wccj"));
}

TEST_F(ToolOptions, ErrorBoxesAreCountedButNotTheScriptsOwn) {
    Text source = write("a.wccj", "System.messagebox(\"mine\", \"Erro\", 16)\r\n");
    engine.Run(source);
    EXPECT_EQ(errorBoxesShown(engine), 0u);
    // The second script line gives two of the boxes: looking up y$ fails and yields an empty
    // value, which x$ then refuses because it holds no double quote.
    engine.Run(write("b.wccj", "System.nosuch()\r\nx$ = y$\r\n"));
    // The method-not-found box, the variable-not-found box and the conversion box.
    EXPECT_EQ(errorBoxesShown(engine), 3u);
}

}  // namespace
}  // namespace tandrel::testing
