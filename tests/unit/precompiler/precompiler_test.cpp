// The precompiler's limits, the places it reports for tools, the compiled name, and the
// files it reads and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "recording_platform.h"
#include "scratch_folder.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

class Precompile : public ::testing::Test {
protected:
    void SetUp() override { platform.appDir = dir; }

    bool compile(const std::string& source) {
        write("s.wccj", source);
        return engine().PreCompiler(name("s.wccj"), name("s.wj"));
    }
    void write(const std::string& file, const std::string& bytes) {
        std::ofstream(dir / file, std::ios::binary) << bytes;
    }
    std::string read(const std::string& file) {
        std::ifstream in(dir / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Text name(const std::string& file) { return fromUtf8((dir / file).string()); }
    MainT& engine() {
        if (!engine_) engine_ = std::make_unique<MainT>(platform);
        return *engine_;
    }
    static std::string repeated(const std::string& line, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += line;
        return out;
    }

    testing::ScratchFolder scratch{"tandrel-precompile"};
    const std::filesystem::path& dir = scratch.path;
    testing::RecordingPlatform platform;
    std::unique_ptr<MainT> engine_;
};

// The joined script's positions are 16-bit, its opening empty line at 0: 32,768 lines, so a
// source of 32,767 lines, or 32,766 and a final line break (which adds an empty last line).
// Lines in a block comment are not counted, but they stand in the joined script.
TEST_F(Precompile, LineCountLimit) {
    constexpr int kMaxSourceLines = 32767;
    EXPECT_TRUE(compile(repeated("x = 1\r\n", kMaxSourceLines - 1) + "x = 1"));
    EXPECT_THROW(compile(repeated("x = 1\r\n", kMaxSourceLines) + "x = 1"), Failure);
    EXPECT_TRUE(compile(repeated("x = 1\r\n", kMaxSourceLines - 1)));
    EXPECT_THROW(compile(repeated("x = 1\r\n", kMaxSourceLines)), Failure);
    EXPECT_TRUE(compile("x = 1 <!--\r\n" + repeated("c\r\n", kMaxSourceLines - 2) + "-->"));
    EXPECT_EQ(read("s.wj"), "x << 1\r\n");
    EXPECT_THROW(compile("x = 1 <!--\r\n" + repeated("c\r\n", kMaxSourceLines - 1) + "-->"),
                 Failure);
}

// Every prefix occurrence counts once, and marker numbers are 16-bit.
TEST_F(Precompile, MarkerNumberLimit) {
    constexpr int kMaxMarker = 32767;
    std::string twoProperties = "x = Form.a & Form.b\r\n";
    EXPECT_TRUE(compile(repeated(twoProperties, kMaxMarker / 2) + "x = Form.a"));
    EXPECT_THROW(compile(repeated(twoProperties, kMaxMarker / 2 + 1)), Failure);
}

// The command line's compile command names its output as Run does, through this one rule:
// only a ".wccj" that ends the name is replaced, so a folder keeps its name.
TEST_F(Precompile, CompiledNameReplacesTheSourceExtension) {
    const std::pair<Text, Text> cases[] = {
        {u"dir/a.wccj", u"dir/a.wj"},
        {u"a.txt", u"a.txt"},
        {u"proj.wccj/m.wccj", u"proj.wccj/m.wj"},
        {u"a.wccj.wccj", u"a.wccj.wj"},
        {u".wccj", u".wj"},
        {u"a.wccj.bak", u"a.wccj.bak"},
        {u"a.WCCJ", u"a.WCCJ"},
    };
    for (const auto& [source, compiled] : cases)
        EXPECT_EQ(compiledNameFor(engine(), source), compiled) << toUtf8(source);
}

struct PlaceCase {
    const char* source;
    const char16_t* message;
    int line;
};

// Tools get the user's own line, while the box keeps the joined script's counter.
TEST_F(Precompile, RefusalPlaces) {
    const PlaceCase cases[] = {
        {"x = 1\r\ny$ = \"a", u"Inconsistência na quantidade de aspas na linha: 3", 2},
        {"x = 1 <!--\r\na\r\n-->\r\nif x",
         u"A condição do if deve estar entre parênteses na linha: 3", 4},
        {"if (a@)\r\nif (b@)\r\nendif", u"Inconsistência na quantidade de if's e endif's.", 1},
        {"loop\r\nwhile (a@)\r\nloop", u"Inconsistência na quantidade de while's e loop's.", 1},
    };
    for (const auto& c : cases) {
        platform.events.clear();
        EXPECT_FALSE(compile(c.source)) << c.source;
        auto refusal = lastPrecompilerRefusal(engine());
        ASSERT_TRUE(refusal.has_value()) << c.source;
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(refusal->line, c.line) << c.source;
        EXPECT_EQ(refusal->file, fromUtf8((dir / "s.wccj").string()));
        EXPECT_EQ(platform.boxTexts(), std::vector<Text>{c.message});
    }
    EXPECT_TRUE(compile("x = 1"));
    EXPECT_FALSE(lastPrecompilerRefusal(engine()).has_value());
}

// Every compiled line knows the user's line that made it: several per line (a declaration, a
// one-line if, ";"), none for lines that write nothing, the line an included file gave, and
// the line where a block comment began.
TEST_F(Precompile, CompiledLinesKeepTheirSourceLines) {
    std::ofstream(dir / "u.wccj", std::ios::binary) << "\tz% = 1\r\n// only a comment\r\ny% = 2";
    std::string includeLine = "#include " + (dir / "u.wccj").string();
    ASSERT_TRUE(compile("declare a$, n%\r\n// c\r\nif (n == 0) then n = 1\r\n" + includeLine +
                        "\r\nconstant K=1\r\nn = K; a = \"x\" <!-- c\r\n-->\r\nn++"));
    const Text main = fromUtf8((dir / "s.wccj").string());
    const Text util = fromUtf8((dir / "u.wccj").string());
    struct Expected {
        Text file;
        int line;
        Text text;
    };
    const Expected expected[] = {
        {main, 1, u"declare a$, n%"},  // n% << 0
        {main, 1, u"declare a$, n%"},  // a$ << ""
        {main, 1, u"declare a$, n%"},  // the empty line the declaration leaves
        {main, 3, u"if (n == 0) then n = 1"},
        {main, 3, u"if (n == 0) then n = 1"},
        {main, 3, u"if (n == 0) then n = 1"},
        {util, 1, u"\tz% = 1"},
        {util, 3, u"y% = 2"},
        {main, 6, u"n = K; a = \"x\" <!-- c"},
        {main, 6, u"n = K; a = \"x\" <!-- c"},
        {main, 8, u"n++"},
    };
    const std::vector<SourceLine>& lines = lastPrecompilation(engine()).compiledLines;
    LineList written;
    engine().SplitFile(fromUtf8((dir / "s.wj").string()), written);
    ASSERT_EQ(lines.size(), written.size());
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].file, expected[i].file) << i;
        EXPECT_EQ(lines[i].line, expected[i].line) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }
}

// The report names what the join skipped and holds the name and constant tables.
TEST_F(Precompile, ReportsMissingIncludesAndTheTables) {
    ASSERT_TRUE(
        compile("declare a$\r\n#include nowhere.wccj,\"elsewhere\"\r\nconstant K=1\r\n"
                "w >> Form\r\nx$ = a"));
    const PrecompilationReport& report = lastPrecompilation(engine());
    ASSERT_EQ(report.missingIncludes.size(), 2u);
    EXPECT_EQ(report.missingIncludes[0].name, u"nowhere.wccj");
    EXPECT_EQ(report.missingIncludes[1].name, u"elsewhere");
    EXPECT_EQ(report.missingIncludes[1].includeLine.line, 2);
    EXPECT_EQ(report.missingIncludes[1].includeLine.text, u"#include nowhere.wccj,\"elsewhere\"");
    using Pairs = std::vector<std::pair<Text, Text>>;
    EXPECT_EQ(report.names, (Pairs{{u"a", u"a$"}, {u"w", u"Form.\u00A21\u00A4"}}));
    EXPECT_EQ(report.constants, (Pairs{{u"K", u"1"}}));
    EXPECT_TRUE(compile("x$ = 1"));
    EXPECT_TRUE(lastPrecompilation(engine()).missingIncludes.empty());
}

// A failure of Run is placed at the user's line that made the failing compiled line; one that
// comes before any line ran is placed at the source file alone.
TEST_F(Precompile, RunPlacesItsFailureInTheSource) {
    const Text main = fromUtf8((dir / "s.wccj").string());
    std::ofstream(dir / "s.wccj", std::ios::binary)
        << "declare n%\r\nwhile (n < 2)\r\n  n++\r\n  if (n == 2) then n = String.left(1, "
           "\"q\")\r\n"
           "loop";
    EXPECT_THROW(engine().Run(main), Failure);
    std::optional<SourceLine> place = lastFailureLocation(engine());
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->file, main);
    EXPECT_EQ(place->line, 4);
    EXPECT_EQ(place->text, u"  if (n == 2) then n = String.left(1, \"q\")");

    std::ofstream(dir / "s.wccj", std::ios::binary) << "n% = 1";
    engine().Run(main);
    EXPECT_FALSE(lastFailureLocation(engine()).has_value());
}

// Joining stops as soon as the joined script passes its limits, so that an include line
// naming its own file many times cannot fill the memory: 32,768 lines, the opening empty line
// included, and kMaxJoinedCharacters.
TEST_F(Precompile, JoinedScriptLimits) {
    constexpr int kMaxLines = 32768;
    constexpr std::size_t kMaxCharacters = 16 * 1024 * 1024;
    // Include names are looked up from the current directory, so they name the files fully.
    auto includes = [this](const std::string& file, int times) {
        std::string path = (dir / file).string();
        return "#include " + repeated(path + ",", times - 1) + path;
    };
    write("one.wccj", "x = 1");
    write("s.wccj", includes("one.wccj", kMaxLines - 1));
    engine().Join(name("s.wccj"), name("joined.wccj"));
    write("s.wccj", includes("one.wccj", kMaxLines));
    EXPECT_THROW(engine().Join(name("s.wccj"), name("joined.wccj")), Failure);

    write("mib.wccj", std::string(1024 * 1024, ' '));
    write("x.wccj", "x");
    int mebibytes = static_cast<int>(kMaxCharacters / (1024 * 1024));
    write("s.wccj", includes("mib.wccj", mebibytes));
    engine().Join(name("s.wccj"), name("joined.wccj"));
    write("s.wccj", includes("mib.wccj", mebibytes) + "," + (dir / "x.wccj").string());
    EXPECT_THROW(engine().Join(name("s.wccj"), name("joined.wccj")), Failure);

    // A source that names itself 10,000 times fails at once: each copy brings the long
    // include line along, so the characters run out first.
    write("s.wccj", "x = 1\r\ny = 2\r\n" + includes("s.wccj", 10000));
    try {
        compile(read("s.wccj"));
        ADD_FAILURE() << "the amplified script compiled";
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "the joined script has more than 16777216 characters");
    }
    EXPECT_TRUE(platform.events.empty());
}

// A source or include file larger than any joined script could hold, CR LF ends included, is
// refused before it is read; at the bound it is read (its spaces are trimmed away).
TEST_F(Precompile, ScriptFileLargerThanTheJoinedScriptCanHoldIsRefusedUnread) {
    constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024 + 2 * 32768;
    std::string line = "x = 1";
    EXPECT_TRUE(compile(line + std::string(kMaxFileBytes - line.size(), ' ')));
    EXPECT_EQ(read("s.wj"), "x << 1\r\n");
    try {
        compile(line + std::string(kMaxFileBytes + 1 - line.size(), ' '));
        ADD_FAILURE() << "the source was read";
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("has 16842753 bytes, more than the 16842752"),
                  std::string::npos)
            << e.what();
    }
    write("big.wccj", std::string(kMaxFileBytes + 1, ' '));
    EXPECT_THROW(compile("#include " + (dir / "big.wccj").string()), Failure);
}

// Only ordinary files are read: a device or a FIFO as the source would never end or would
// wait for a writer.
TEST_F(Precompile, JoinRefusesWhatIsNotAnOrdinaryFile) {
    ASSERT_EQ(::mkfifo((dir / "fifo.wccj").c_str(), 0600), 0);
    for (const Text& source : {Text(u"/dev/zero"), name("fifo.wccj"), name("")}) {
        EXPECT_THROW(engine().Join(source, name("joined.wccj")), Failure);
        EXPECT_FALSE(engine().PreCompiler(source, name("s.wj")));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "joined.wccj"));
}

// The compiled script and the joined script replace what stands at their names: a link
// planted there is not followed, and its target keeps its bytes.
TEST_F(Precompile, PlantedLinksAreReplacedNotFollowed) {
    write("target", "precious");
    std::filesystem::create_symlink(dir / "target", dir / "s.wj");
    std::filesystem::create_symlink(dir / "target", dir / "swap.wccj");
    ASSERT_TRUE(compile("x = 1\r\n"));
    EXPECT_EQ(read("target"), "precious");
    EXPECT_EQ(read("s.wj"), "x << 1\r\n");
    EXPECT_EQ(read("swap.wccj"), "\r\nx = 1\r\n\r\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "s.wj"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "swap.wccj"));
}

// A failure during the precompilation writes nothing: the compiled script of the last
// successful run stays whole.
TEST_F(Precompile, FailureLeavesTheCompiledScriptAsItWas) {
    ASSERT_TRUE(compile("x = 1\r\n"));
    EXPECT_THROW(compile(repeated("x = 2\r\n", 40000)), Failure);
    EXPECT_EQ(read("s.wj"), "x << 1\r\n");
}

// A script that compiles to nothing writes an empty compiled script, and Run, whose list
// starts as one empty line, runs it without failing; RunC of that file still fails.
TEST_F(Precompile, ScriptThatCompilesToNothingRuns) {
    write("c.wccj", "// only a comment\r\n");
    engine().Run(name("c.wccj"));
    EXPECT_EQ(read("c.wj"), "");
    EXPECT_TRUE(platform.events.empty());
    EXPECT_THROW(engine().RunC(name("c.wj")), Failure);
}

// Run writes its compiled script beside the source, in a folder whose name holds ".wccj".
TEST_F(Precompile, RunInAFolderNamedLikeASourceScript) {
    std::filesystem::create_directory(dir / "proj.wccj");
    write("proj.wccj/m.wccj", "System.messagebox(\"ran\")\r\n");
    engine().Run(name("proj.wccj/m.wccj"));
    EXPECT_EQ(platform.boxTexts(), std::vector<Text>{u"ran"});
    EXPECT_TRUE(std::filesystem::exists(dir / "proj.wccj" / "m.wj"));
    EXPECT_FALSE(std::filesystem::exists(dir / "proj.wj"));
}

}  // namespace
}  // namespace tandrel
