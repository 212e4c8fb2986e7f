// Reading source bytes: the letter of script files by default, and what editors save.
#include "tandrel/source_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tandrel {
namespace {

// Runs decodeSource, which turns the bytes of a script into text, over two tables: sources that
// can be read and sources that must be refused. Each row pairs its bytes with a reading, which
// sets the encoding and whether line feeds and an interpreter line are treated specially. A
// readable row checks the text and the report of what was converted; a refused row checks the
// position and wording of the problem and that no text is given. Row names become test names, so
// they must be unique within a table and use only letters, digits and underscores.
constexpr SourceReading kLetter{};
// Forcing the encoding leaves the other conversions on: with this reading "#!x\ny" after a byte
// order mark still loses its first line's text and gets a full line end.
constexpr SourceReading kUtf8Only{SourceEncoding::utf8, true, true};
constexpr SourceReading kCp1252Only{SourceEncoding::windows1252, true, true};

struct DecodeCase {
    const char* name;
    std::string bytes;
    SourceReading reading;
    Text text;
    // Under the editor reading, plain ASCII reports false, since both encodings read it alike; a
    // byte order mark is enough for true.
    bool fromUtf8;
    // Counts only the line feeds that had no carriage return before them: "a\r\nb\nc\r\n" gives 1.
    // The line feed ending a skipped interpreter line counts too.
    std::size_t lineFeedLines;
    // Only the text of that line goes; its line end stays, so the lines after it keep their
    // numbers.
    bool interpreterLineSkipped;
};

class DecodeSource : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeSource, GivesTheTextAndWhatItConverted) {
    const DecodeCase& c = GetParam();
    DecodedSource decoded = decodeSource(c.bytes, c.reading);
    // The description is read only when the assertion fails, which is when a problem exists.
    ASSERT_FALSE(decoded.problem) << decoded.problem->description;
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.fromUtf8, c.fromUtf8);
    EXPECT_EQ(decoded.lineFeedLines, c.lineFeedLines);
    EXPECT_EQ(decoded.interpreterLineSkipped, c.interpreterLineSkipped);
}

// "senão" in Windows-1252 (0xE3 before "o") is no UTF-8, so detection keeps the code page;
// the same word saved as UTF-8 reads as the same text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeSource,
    ::testing::Values(
        DecodeCase{"letter_keeps_every_byte", "a\nb\r\n#!x\xE3", kLetter, u"a\nb\r\n#!x\u00E3",
                   false, 0, false},
        DecodeCase{"letter_keeps_an_interpreter_line", "#!/bin/x\r\na", kLetter, u"#!/bin/x\r\na",
                   false, 0, false},
        DecodeCase{"crlf_cp1252_reads_as_the_letter", "sen\xE3o\r\nx\r\n", kEditorSourceReading,
                   u"sen\u00E3o\r\nx\r\n", false, 0, false},
        DecodeCase{"line_feeds_become_line_ends", "a\nb\nc", kEditorSourceReading, u"a\r\nb\r\nc",
                   false, 2, false},
        DecodeCase{"mixed_line_ends", "a\r\nb\nc\r\n", kEditorSourceReading, u"a\r\nb\r\nc\r\n",
                   false, 1, false},
        DecodeCase{"lone_cr_stays", "a\rb\n", kEditorSourceReading, u"a\rb\r\n", false, 1, false},
        DecodeCase{"utf8_is_detected", "sen\xC3\xA3o\n\xE2\x82\xAC", kEditorSourceReading,
                   u"sen\u00E3o\r\n\u20AC", true, 1, false},
        DecodeCase{"byte_order_mark_means_utf8_and_goes", "\xEF\xBB\xBFx", kEditorSourceReading,
                   u"x", true, 0, false},
        DecodeCase{"ascii_is_not_called_utf8", "x = 1\n", kEditorSourceReading, u"x = 1\r\n", false,
                   1, false},
        // The ambiguous case: Windows-1252 "Ã©" is the UTF-8 of "é", and reads as "é".
        DecodeCase{"cp1252_that_is_valid_utf8_reads_as_utf8", "\xC3\xA9", kEditorSourceReading,
                   u"\u00E9", true, 0, false},
        DecodeCase{"forced_cp1252_keeps_it", "\xC3\xA9", kCp1252Only, u"\u00C3\u00A9", false, 0,
                   false},
        DecodeCase{"interpreter_line_reads_empty", "#!/usr/bin/env tandrel\nx\n",
                   kEditorSourceReading, u"\r\nx\r\n", false, 2, true},
        DecodeCase{"interpreter_line_with_crlf", "#!/usr/bin/env tandrel\r\nx",
                   kEditorSourceReading, u"\r\nx", false, 0, true},
        DecodeCase{"interpreter_line_alone", "#!x", kEditorSourceReading, u"", false, 0, true},
        DecodeCase{"interpreter_line_only_first", "x\n#!y", kEditorSourceReading, u"x\r\n#!y",
                   false, 1, false},
        DecodeCase{"interpreter_line_after_byte_order_mark", "\xEF\xBB\xBF#!x\ny", kUtf8Only,
                   u"\r\ny", true, 1, true}),
    [](const auto& param) { return std::string(param.param.name); });

struct ProblemCase {
    const char* name;
    std::string bytes;
    SourceReading reading;
    int line;
    // Counts characters, not bytes: after two characters of two bytes each, the third is at column
    // 3.
    int column;
    const char* description;
};

class UnreadableSource : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(UnreadableSource, NamesTheLineAndColumn) {
    const ProblemCase& c = GetParam();
    DecodedSource decoded = decodeSource(c.bytes, c.reading);
    // This must be an ASSERT, because the checks below read through the problem.
    ASSERT_TRUE(decoded.problem);
    EXPECT_EQ(decoded.problem->line, c.line);
    EXPECT_EQ(decoded.problem->column, c.column);
    EXPECT_EQ(decoded.problem->description, c.description);
    // Nothing is returned in part: for "ab\xC3" even the readable "ab" is withheld.
    EXPECT_TRUE(decoded.text.empty());
}

// Rows with broken UTF-8 need kUtf8Only, because under the editor reading such bytes would fall
// back to the code page and give text instead of a problem. The rows that use kEditorSourceReading
// are valid UTF-8 whose characters the code page lacks.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableSource,
    ::testing::Values(
        ProblemCase{"character_outside_the_code_page", "x\n\xC3\xA3\xE2\x86\x92",
                    kEditorSourceReading, 2, 2,
                    "the character '\xE2\x86\x92' (U+2192) has no place in Windows-1252, "
                    "the code page of scripts"},
        ProblemCase{"character_beyond_16_bits", "\xF0\x9F\x98\x80", kEditorSourceReading, 1, 1,
                    "the character '\xF0\x9F\x98\x80' (U+1F600) has no place in Windows-1252, "
                    "the code page of scripts"},
        ProblemCase{"columns_count_characters", "\xC3\xA3\xC3\xA3\xC5\x91", kUtf8Only, 1, 3,
                    "the character '\xC5\x91' (U+0151) has no place in Windows-1252, the code "
                    "page of scripts"},
        ProblemCase{"forced_utf8_on_cp1252_bytes", "a\r\nsen\xE3o", kUtf8Only, 2, 4,
                    "the byte 0xE3 is not part of a UTF-8 character"},
        ProblemCase{"truncated_sequence_at_the_end", "ab\xC3", kUtf8Only, 1, 3,
                    "the byte 0xC3 is not part of a UTF-8 character"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tandrel
