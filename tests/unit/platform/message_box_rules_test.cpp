// The message box rules every backend shares: button sets, default button, icon, and the
// code each key answers.
#include "platform/message_box_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandrel {
namespace {

std::vector<int> buttonsOf(int style) {
    auto buttons = decodeStyle(style).buttons;
    return {buttons.begin(), buttons.end()};
}

TEST(MessageBoxStyle, ButtonSetsStandInTheOrderTheyAreNamed) {
    struct Case {
        int style;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        {0, {kOk}},
        {1, {kOk, kCancel}},
        {2, {kAbort, kRetry, kIgnore}},
        {3, {kYes, kNo, kCancel}},
        {4, {kYes, kNo}},
        {5, {kRetry, kCancel}},
        {6, {kOk}},  // no such set: OK only
        {15, {kOk}},
        {4 + 32 + 256, {kYes, kNo}},  // icon and default bits do not change the set
    };
    for (const Case& c : cases) EXPECT_EQ(buttonsOf(c.style), c.buttons) << "style " << c.style;
}

TEST(MessageBoxStyle, IconsFromTheSixteens) {
    struct Case {
        int style;
        MessageIcon icon;
    };
    const Case cases[] = {
        {0, MessageIcon::None},          {16, MessageIcon::Error},
        {32, MessageIcon::Question},     {48, MessageIcon::Warning},
        {64, MessageIcon::Information},  {80, MessageIcon::None},
        {4 + 32, MessageIcon::Question},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeStyle(c.style).icon, c.icon) << "style " << c.style;
}

// Each row: style (set + default bits), key, code answered. Enter answers the default
// button; a default the set does not have falls back to the first button; Escape answers
// Cancel where the set has it, OK in the OK-only box, and nothing in Abort/Retry/Ignore and
// Yes/No; a button's first letter answers it in either case; other keys answer nothing.
TEST(MessageBoxKeys, SetTimesDefaultTimesKeyGivesCode) {
    struct Case {
        int style;
        char32_t key;
        int code;
    };
    const Case cases[] = {
        // OK only
        {0, kKeyEnter, kOk},
        {0, kKeyEscape, kOk},
        {0, U'o', kOk},
        {0, U'c', 0},
        {256, kKeyEnter, kOk},
        {512, kKeyEnter, kOk},
        // OK, Cancel
        {1, kKeyEnter, kOk},
        {1 + 256, kKeyEnter, kCancel},
        {1 + 512, kKeyEnter, kOk},
        {1, kKeyEscape, kCancel},
        {1, U'C', kCancel},
        {1, U'O', kOk},
        {1, U'y', 0},
        // Abort, Retry, Ignore
        {2, kKeyEnter, kAbort},
        {2 + 256, kKeyEnter, kRetry},
        {2 + 512, kKeyEnter, kIgnore},
        {2, kKeyEscape, 0},
        {2, U'a', kAbort},
        {2, U'r', kRetry},
        {2, U'i', kIgnore},
        {2, U'c', 0},
        // Yes, No, Cancel
        {3, kKeyEnter, kYes},
        {3 + 256, kKeyEnter, kNo},
        {3 + 512, kKeyEnter, kCancel},
        {3, kKeyEscape, kCancel},
        {3, U'y', kYes},
        {3, U'N', kNo},
        {3, U'c', kCancel},
        // Yes, No
        {4, kKeyEnter, kYes},
        {4 + 256, kKeyEnter, kNo},
        {4 + 512, kKeyEnter, kYes},
        {4, kKeyEscape, 0},
        {4 + 32, U'n', kNo},
        {4, U'c', 0},
        // Retry, Cancel
        {5, kKeyEnter, kRetry},
        {5 + 256, kKeyEnter, kCancel},
        {5 + 512, kKeyEnter, kRetry},
        {5, kKeyEscape, kCancel},
        {5, U'r', kRetry},
        {5, U'a', 0},
        // a default of 768 names no button: the first
        {3 + 768, kKeyEnter, kYes},
        // keys that are no letters of a button
        {3, U'1', 0},
        {3, U' ', 0},
        {3, U'é', 0},
    };
    for (const Case& c : cases) {
        MessageBoxStyle style = decodeStyle(c.style);
        EXPECT_EQ(codeForKey(style, c.key, style.defaultIndex), c.code)
            << "style " << c.style << " key " << static_cast<unsigned>(c.key);
    }
}

TEST(MessageBoxKeys, EnterAnswersTheButtonTheMarkWasMovedTo) {
    MessageBoxStyle style = decodeStyle(3);
    EXPECT_EQ(codeForKey(style, kKeyEnter, 1), kNo);
    EXPECT_EQ(codeForKey(style, kKeyEnter, 2), kCancel);
    EXPECT_EQ(codeForKey(style, U'\n', 2), kCancel);
}

TEST(MessageBoxStyle, DefaultCodeIsTheMarkedButton) {
    EXPECT_EQ(decodeStyle(4 + 256).defaultCode(), kNo);
    EXPECT_EQ(decodeStyle(1 + 512).defaultCode(), kOk);
}

}  // namespace
}  // namespace tandrel
