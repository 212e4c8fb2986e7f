// The language server's document text and outline: edits at UTF-16 positions, line ends, and
// the names, blocks and words that the precompiler's rules give.
#include "lsp_document.h"

#include <gtest/gtest.h>

#include "lsp_outline.h"

namespace tandrel::cli {
namespace {

TEST(EditorDocument, CountsUtf16UnitsOfEachCharacter) {
    EXPECT_EQ(utf16Length("abc"), 3);
    EXPECT_EQ(utf16Length("\u00e9\u20ac"), 2);       // two and three bytes, one unit each
    EXPECT_EQ(utf16Length("\U0001F600x"), 3);        // four bytes, two units
    EXPECT_EQ(utf16Length("\xff"), 1);               // no sequence: read as U+FFFD
    EXPECT_EQ(byteOffsetOf("a\U0001F600b", 3), 5u);  // after the pair
    EXPECT_EQ(byteOffsetOf("a\U0001F600b", 2), 1u);  // inside the pair: its start
    EXPECT_EQ(byteOffsetOf("ab", 9), 2u);            // past the end: the end
    EXPECT_EQ(byteOffsetOfCharacter("\u00e9\u20acx", 2), 5u);
}

TEST(EditorDocument, TakesEveryLineEnd) {
    EditorDocument document("a\r\nb\nc\rd");
    ASSERT_EQ(document.lineCount(), 4u);
    EXPECT_EQ(document.line(1), "b");
    EXPECT_EQ(document.line(3), "d");
    EXPECT_EQ(document.line(4), "");
    EXPECT_EQ(document.line(-1), "");
}

TEST(EditorDocument, ChangesARangeAcrossLines) {
    EditorDocument document("one\ntwo\nthree");
    ASSERT_TRUE(document.change({0, 1}, {2, 2}, "X"));
    EXPECT_EQ(document.text(), "oXree");
    // Past the end of a line is its end; past the last line the text's end.
    ASSERT_TRUE(document.change({0, 99}, {7, 0}, "!\n"));
    EXPECT_EQ(document.text(), "oXree!\n");
    EXPECT_EQ(document.lineCount(), 2u);
    // An end before the start changes nothing.
    EXPECT_FALSE(document.change({1, 0}, {0, 0}, "?"));
    EXPECT_EQ(document.text(), "oXree!\n");
}

TEST(EditorDocument, ChangesAtUtf16Positions) {
    EditorDocument document("x = \"\U0001F600\" & y");
    ASSERT_TRUE(document.change({0, 5}, {0, 7}, "ab"));
    EXPECT_EQ(document.text(), "x = \"ab\" & y");
}

TEST(DocumentOutline, ReadsNamesAsThePrecompilerDoes) {
    std::vector<std::string_view> lines = {"\tdeclare count%, name$, bad", "constant A = 1,B=2",
                                           "main >> Form", "db >> Database", "help >> Form"};
    DocumentOutline outline = outlineOf(lines);
    ASSERT_EQ(outline.names.size(), 7u);
    EXPECT_EQ(outline.names[0].name, "count");
    EXPECT_EQ(outline.names[0].meaning, "count%");
    EXPECT_EQ(outline.names[0].where.start, 9);
    EXPECT_EQ(outline.names[1].meaning, "name$");
    // Neither side of a constant is trimmed further.
    EXPECT_EQ(outline.names[2].name, "A ");
    EXPECT_EQ(outline.names[2].meaning, " 1");
    EXPECT_EQ(outline.names[4].window, 1);
    EXPECT_EQ(outline.names[5].meaning, "Database");
    EXPECT_EQ(outline.names[5].window, 0);
    EXPECT_EQ(outline.names[6].window, 2);
    EXPECT_EQ(findName(outline, "count%"), &outline.names[0]);
    EXPECT_EQ(findName(outline, "bad"), nullptr);
}

TEST(DocumentOutline, ReadsBlocksCommentsAndIncludes) {
    std::vector<std::string_view> lines = {"#include \"a.wccj\", b.wccj",
                                           "se (x == 1)",
                                           "  if (y) then z = 1",
                                           "enquanto (x < 2)",
                                           "  x++",
                                           "loop",
                                           "fimse",
                                           "x = 1 <!-- notes",
                                           "if (q)",
                                           "-->",
                                           "endif"};
    DocumentOutline outline = outlineOf(lines);
    ASSERT_EQ(outline.includes.size(), 2u);
    EXPECT_EQ(outline.includes[0].name, "a.wccj");
    EXPECT_EQ(outline.includes[0].where.start, 10);
    EXPECT_EQ(outline.includes[1].name, "b.wccj");
    ASSERT_EQ(outline.blocks.size(), 3u);
    EXPECT_EQ(outline.blocks[0].firstLine, 3);  // the while block closes first
    EXPECT_EQ(outline.blocks[0].lastLine, 5);
    EXPECT_EQ(outline.blocks[1].firstLine, 1);  // a one-line if opens no block
    EXPECT_EQ(outline.blocks[1].lastLine, 6);
    EXPECT_TRUE(outline.blocks[2].comment);  // the if inside the comment is no block
    EXPECT_EQ(outline.blocks[2].lastLine, 9);
    EXPECT_TRUE(outline.commentedOut[8]);
}

TEST(DocumentOutline, FindsWholeWordsOutsideTextsAndComments) {
    std::vector<std::string_view> lines = {
        "declare n%", "n = n% + \"n\" // n", "nn = 1", "x = <!-- n", "n -->", "n"};
    DocumentOutline outline = outlineOf(lines);
    std::vector<LineRange> found = occurrences(lines, outline, {"n", "n%"});
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].line, 0);  // "n%" of the declaration
    EXPECT_EQ(found[1].start, 0);
    EXPECT_EQ(found[2].start, 4);
    EXPECT_EQ(found[2].end, 6);
    EXPECT_EQ(found[3].line, 5);
    auto word = wordAt("x$ = String.mid(a, 1)", 0, 13, true);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->first, "String.mid");
    EXPECT_FALSE(wordAt("a + b", 0, 2, true));
}

}  // namespace
}  // namespace tandrel::cli
