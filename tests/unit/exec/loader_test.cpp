// The loader and the list operations: line ends, trimming, list sizes and the 16-bit limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/text_convert.h"
#include "engine_test.h"
#include "scratch_folder.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

class Loader : public testing::EngineTest {
protected:
    Text write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps `\r` and `\n` as given, which the line end cases depend on. The
        // temporary stream closes at the end of this statement, so the file is complete before its
        // path is returned.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return fromPath(dir / name);
    }

    testing::ScratchFolder scratch{"tandrel-loader"};
    // Must stay declared after scratch, because members are initialized in declaration order and
    // this reference binds to a part of it.
    const std::filesystem::path& dir = scratch.path;
};

TEST_F(Loader, LineEndsAndTrimming) {
    struct Case {
        const char* bytes;
        LineList lines;
    };
    // A `\r` ends a line and takes a following `\n` with it, while a lone `\n` stays in the text.
    // So `\r\r\n\r\n` is three empty lines, and a line end at the end of the file adds none.
    // Trimming removes outer spaces but stops at a tab. The split literals keep the digit 1 out of
    // the hex escapes before it.
    const Case cases[] = {
        {"a\r\nb\r\n", {u"a", u"b"}},
        {"a\r\nb", {u"a", u"b"}},
        {"a\rb\r", {u"a", u"b"}},
        {"a\nb\r\nc", {u"a\nb", u"c"}},
        {"\r\n", {u""}},
        {"\r\r\n\r\n", {u"", u"", u""}},
        {"  \t x << 1 \t  \r\n   \r\n", {u"\t x << 1 \t", u""}},
        {"if\x8b"
         "1\x9b (a)\r\n\x83"
         "1\xa3",
         {u"if\u20391\u203A (a)", u"\u01921\u00A3"}},
    };
    for (const Case& c : cases) {
        LineList list{u"old", u"older"};
        engine.SplitFile(write("s.wj", c.bytes), list);
        EXPECT_EQ(list, c.lines) << c.bytes;
    }
}

TEST_F(Loader, ReplacesWhateverTheListHeld) {
    LineList list(10, u"x");
    engine.SplitFile(write("s.wj", "1\r\n2\r\n3\r\n"), list);
    EXPECT_EQ(list, (LineList{u"1", u"2", u"3"}));
}

TEST_F(Loader, MissingEmptyOrDirectoryLeavesTheListAlone) {
    std::filesystem::create_directories(dir / "folder.wj");
    for (const Text& file :
         {write("empty.wj", ""), fromPath(dir / "missing.wj"), fromPath(dir / "folder.wj")}) {
        LineList list{u"kept"};
        engine.SplitFile(file, list);
        EXPECT_EQ(list, LineList{u"kept"}) << toUtf8(file);
        // A list that was empty must stay empty too, without gaining a blank first line.
        LineList none;
        engine.SplitFile(file, none);
        EXPECT_TRUE(none.empty());
    }
}

TEST_F(Loader, LastIndexIsA16BitPosition) {
    std::string atLimit;
    // 32768 lines put the last one at index 32767, the largest signed 16-bit value.
    for (int i = 0; i < 32768; ++i) atLimit += "x\r\n";
    LineList list;
    engine.SplitFile(write("limit.wj", atLimit), list);
    EXPECT_EQ(list.size(), 32768u);

    LineList past;
    EXPECT_THROW(engine.SplitFile(write("past.wj", atLimit + "y\r\n"), past), Failure);
    EXPECT_EQ(past.size(), 32768u);
}

TEST_F(Loader, AddAndClear) {
    LineList list;
    // An empty list cannot be added to. AClear first gives it one blank element, which is why the
    // added texts start at index 1.
    EXPECT_THROW(engine.AAdd(u"a", list), Failure);
    engine.AClear(list);
    engine.AAdd(u"a", list);
    engine.AAdd(u"b", list);
    EXPECT_EQ(list, (LineList{u"", u"a", u"b"}));
    engine.AClear(list);
    EXPECT_EQ(list, LineList{u""});
}

TEST_F(Loader, AddStopsAtTheLastPosition) {
    // One place is left, index 32767. The add after it must throw and leave the size as it was.
    LineList list(32767);
    engine.AAdd(u"last", list);
    EXPECT_EQ(list.size(), 32768u);
    EXPECT_EQ(list.back(), u"last");
    EXPECT_THROW(engine.AAdd(u"past", list), Failure);
    EXPECT_EQ(list.size(), 32768u);
}

TEST_F(Loader, DelCollectionReleasesTheArguments) {
    ArgList args{u"a", u"b"};
    engine.DelCollection(args);
    EXPECT_TRUE(args.empty());
}

TEST_F(Loader, RunCOfAMissingOrEmptyFileFailsAfterTheStoresWereEmptied) {
    for (const Text& file : {fromPath(dir / "missing.wj"), write("empty.wj", "")}) {
        engine.add_var(u"x%", u"1");
        EXPECT_THROW(engine.RunC(file), Failure);
        // Has to come before get_var, since looking up the missing variable shows a box itself.
        EXPECT_TRUE(platform.events.empty());
        engine.get_var(u"x%");
        expectBoxTexts({u"Variável não encontrada: 'x%'"});
    }
}

TEST_F(Loader, RunCOfEmptyLinesDoesNothing) {
    // Blank lines still count as lines, so this run succeeds where a file without bytes fails.
    engine.RunC(write("blank.wj", "\r\n  \r\n\r\n"));
    EXPECT_TRUE(platform.events.empty());
}

}  // namespace
}  // namespace tandrel
