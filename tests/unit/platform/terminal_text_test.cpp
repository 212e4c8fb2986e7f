// The terminal backend's line editor and the lines it writes.
#include <gtest/gtest.h>

#include "platform/line_editor.h"
#include "platform/message_box_rules.h"
#include "platform/terminal_screen.h"

namespace tandrel {
namespace {

// The text is held as UTF-16: the five characters inserted here take six units, because the emoji
// needs a surrogate pair. Backspace returns false once nothing is left, which is why the sixth
// call fails.
TEST(LineEditor, AddsAndRemovesWholeCharacters) {
    LineEditor editor;
    for (char32_t c : {U'a', U'ç', U'€', U'😀', U'b'}) EXPECT_TRUE(editor.insert(c));
    EXPECT_EQ(editor.text(), u"aç€😀b");
    EXPECT_TRUE(editor.backspace());
    EXPECT_EQ(editor.text(), u"aç€😀");
    EXPECT_TRUE(editor.backspace());  // the pair of the emoji goes at once
    EXPECT_EQ(editor.text(), u"aç€");
    EXPECT_TRUE(editor.backspace());
    EXPECT_TRUE(editor.backspace());
    EXPECT_TRUE(editor.backspace());
    EXPECT_FALSE(editor.backspace());
    EXPECT_EQ(editor.text(), u"");
}

TEST(LineEditor, RefusesControlsAndNonCharacters) {
    LineEditor editor;
    // The last two values are a lone surrogate and the number one past the highest code point,
    // 0x10FFFF. They are written as numbers because a character literal cannot name them.
    for (char32_t c : {U'\x1b', U'\t', U'\x7f', U'\x85', char32_t{0xD800}, char32_t{0x110000}})
        EXPECT_FALSE(editor.insert(c)) << static_cast<unsigned>(c);
    EXPECT_TRUE(editor.text().empty());
}

TEST(LineEditor, StopsAtTheLongestAnswer) {
    LineEditor editor;
    // Stops one unit short of the limit, so the next two inserts can tell a pair from a single
    // unit. The refused emoji must leave no half behind, or the 'y' would not fit.
    for (std::size_t i = 0; i + 1 < kMaxInputLength; ++i) ASSERT_TRUE(editor.insert(U'x'));
    EXPECT_FALSE(editor.insert(U'😀'));  // two units do not fit in the one left
    EXPECT_TRUE(editor.insert(U'y'));   // at the limit
    EXPECT_EQ(editor.text().size(), kMaxInputLength);
    EXPECT_FALSE(editor.insert(U'z'));  // one past it
    EXPECT_EQ(editor.text().back(), u'y');
}

TEST(TerminalScreen, ControlCharactersAreShownNotSent) {
    struct Case {
        Text text;
        std::string shown;
    };
    // A control below 0x20 is shown as a caret and the character 0x40 above it, so 0x1B gives "^["
    // and 0x07 gives "^G". Tab passes unchanged, and 0x9B becomes "^?".
    const Case cases[] = {
        {u"plain", "plain"},     {u"a\x1b[2Jb", "a^[[2Jb"}, {u"tab\there", "tab\there"},
        {u"bell\x07", "bell^G"}, {u"c1\x9b", "c1^?"},       {u"ação", "ação"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal::printable(c.text), c.shown);
}

TEST(TerminalScreen, BoxTextSplitsAtEveryLineEnd) {
    // CR LF counts as one line end, while a lone CR or LF is one too. Empty text still gives one
    // line, and a final line end adds an empty one.
    EXPECT_EQ(terminal::textLines(u"one\r\ntwo\nthree\rfour"),
              (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(terminal::textLines(u""), (std::vector<std::string>{""}));
    EXPECT_EQ(terminal::textLines(u"end\r\n"), (std::vector<std::string>{"end", ""}));
}

TEST(TerminalScreen, HeaderNamesTitleAndIcon) {
    EXPECT_EQ(terminal::messageHeader(u"Tandrel", MessageIcon::Question),
              "+-- message: Tandrel (question)");
    EXPECT_EQ(terminal::messageHeader(u"Erro", MessageIcon::None), "+-- message: Erro");
}

TEST(TerminalScreen, ButtonRowMarksTheSelectedButtonAndTellsTheKeys) {
    struct Case {
        int style;
        std::size_t selected;
        std::string row;
    };
    // The brackets take the place of the spaces around an unselected button. The Enter hint
    // follows the selection, not the style's default; the Esc hint is left out for sets where
    // Escape answers nothing.
    const Case cases[] = {
        {0, 0, "| [(O)K]    Enter: OK  Esc: OK"},
        {3, 0, "| [(Y)es]  (N)o   (C)ancel     Enter: Yes  Esc: Cancel"},
        {4, 1, "|  (Y)es  [(N)o]    Enter: No"},
        {2, 2, "|  (A)bort   (R)etry  [(I)gnore]    Enter: Ignore"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminal::buttonRow(decodeStyle(c.style), c.selected), c.row);
}

TEST(TerminalScreen, WindowLinesCarryNumberAndCaption) {
    EXPECT_EQ(terminal::windowLine(2, u"Form1", "print: hello"),
              "[window 2 \"Form1\"] print: hello");
    // A line feed in the caption is shown as "^J", so the output stays on one line.
    EXPECT_EQ(terminal::windowLine(1, u"a\nb", "shown"), "[window 1 \"a^Jb\"] shown");
}

}  // namespace
TEST(TerminalScreen, RewrittenRowGoesUpOverTheRowsTheOldOneWrappedOnto) {
    struct Case {
        std::string previous;
        int columns;
        std::string expected;
    };
    // The cursor goes up by the rows used minus one: 25 characters in 10 columns fill three rows,
    // so it climbs two. Zero columns gives no climb. Then everything from the row's start
    // downwards is erased before the new text.
    const Case cases[] = {
        {"| > abc", 80, "\r\x1b[Jnew"},
        {"| > abc", 0, "\r\x1b[Jnew"},
        {"", 10, "\r\x1b[Jnew"},
        {std::string(10, 'x'), 10, "\r\x1b[Jnew"},         // fills the row exactly: still one
        {std::string(11, 'x'), 10, "\x1b[1A\r\x1b[Jnew"},  // one past: two rows
        {std::string(25, 'x'), 10, "\x1b[2A\r\x1b[Jnew"},
        {"| > \xC3\xA3", 5, "\r\x1b[Jnew"},  // "ã" is two bytes and one column
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminal::rewriteRow(c.previous, "new", c.columns), c.expected) << c.previous;
}

}  // namespace tandrel
