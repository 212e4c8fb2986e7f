// Geometry of the desktop's boxes and script windows on the offscreen platform (an 800 x 600
// screen, no window manager): where texts, icons and lines stand, never their pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include "platform/gui/message_dialog.h"

namespace tandrel {
namespace {

/// Style codes: buttons plus icon, as a script writes them.
constexpr int kOkInformation = 64;
// Button set 4, Yes and No, plus icon 32 gives the code 36.
constexpr int kYesNoQuestion = 4 + 32;

// Asked afresh at each call, and only valid while the QApplication made in main exists.
QRect availableArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

/// `widget`'s rectangle in the coordinates of its window.
QRect inWindow(const QWidget* widget) {
    // Widgets may sit in different parents, so their own positions cannot be compared; measured
    // from the window's corner they can.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Layouts give their final sizes only once the show and resize events have been handled, so
// geometry is read after this.
void showAndSettle(QWidget& widget) {
    widget.show();
    QApplication::processEvents();
}

// Whole phrases of 27 characters are added until there are enough, then the surplus is cut: 170
// characters come from seven phrases, 189 characters long.
QString words(int characters) {
    QString text;
    while (text.size() < characters) text += "lorem ipsum dolor sit amet ";
    return text.left(characters);
}

TEST(DesktopMessageBox, TextStandsBesideTheIconFromItsTop) {
    MessageDialog box("Hello, world!", "Greeting", kOkInformation);
    showAndSettle(box);
    // The dialog's parts are found by object name, so renaming one there makes the ASSERT below
    // fail before a null pointer is used.
    auto* icon = box.findChild<QLabel*>("icon");
    auto* text = box.findChild<QLabel*>("text");
    ASSERT_TRUE(icon && text);
    QRect iconArea = inWindow(icon), textArea = inWindow(text);
    EXPECT_EQ(textArea.top(), iconArea.top());
    EXPECT_GT(textArea.left(), iconArea.right());
    EXPECT_LT(textArea.left() - iconArea.right(), 3 * iconArea.width());
    EXPECT_TRUE(text->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(text->alignment() & Qt::AlignTop);
    EXPECT_GT(iconArea.left(), 0);  // the style's margin
    EXPECT_GT(iconArea.top(), 0);
}

TEST(DesktopMessageBox, LongTextsWrapWithinTheScreen) {
    // Only the longest text may get a scroll area; the 2000 characters must still fit the screen
    // without one.
    const struct {
        int characters;
        bool scrolls;
    } cases[] = {{170, false}, {2000, false}, {40000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters);
        QString message = words(c.characters);
        MessageDialog box(message, "Long", kOkInformation);
        showAndSettle(box);
        auto* text = box.findChild<QLabel*>("text");
        ASSERT_TRUE(text);
        EXPECT_LE(box.width(), availableArea().width());
        EXPECT_LE(box.height(), availableArea().height());
        EXPECT_GT(text->height(), 2 * text->fontMetrics().height());  // wrapped
        EXPECT_EQ(box.findChild<QScrollArea*>("scroller") != nullptr, c.scrolls);
    }
}

TEST(DesktopMessageBox, ALongWordWrapsToo) {
    // With no space to break at, wrapping between words alone would leave one line far wider than
    // the screen.
    MessageDialog box(QString(3000, 'x'), "Word", kOkInformation);
    showAndSettle(box);
    EXPECT_LE(box.width(), availableArea().width());
    EXPECT_LE(box.height(), availableArea().height());
}

TEST(DesktopMessageBox, OneWordBoxShowsItsTitle) {
    QString title = "A rather long title for a box that says one word";
    MessageDialog box("Hi", title, kOkInformation);
    showAndSettle(box);
    // The text "Hi" needs little room, so the width has to come from the title.
    EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(title));
}

TEST(DesktopMessageBox, IsADialogWithoutMinimiseOrMaximise) {
    for (int style : {0, kYesNoQuestion}) {
        MessageDialog box("Text", "Title", style);
        EXPECT_EQ(box.windowType(), Qt::Dialog);
        EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);
    }
}

TEST(DesktopMessageBox, TextsAndButtonsHaveAccessibleNames) {
    MessageDialog box("Do you like the windows?", "Question", kYesNoQuestion);
    auto* text = box.findChild<QLabel*>("text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->accessibleName(), "Do you like the windows?");
    EXPECT_EQ(box.accessibleName(), "Question");
    QStringList names;
    for (auto* button : box.findChildren<QPushButton*>()) names << button->accessibleName();
    // The list is compared in order, so Yes must be created before No.
    EXPECT_EQ(names, QStringList({"Yes", "No"}));
}

TEST(DesktopInputBox, PromptStandsAtTheTopAndWraps) {
    InputDialog box(words(400), "Ask");
    showAndSettle(box);
    auto* prompt = box.findChild<QLabel*>("prompt");
    auto* ok = box.findChild<QPushButton*>("OK");
    auto* field = box.findChild<QWidget*>("answer");
    ASSERT_TRUE(prompt && ok && field);
    // The prompt shares its top edge with the OK button, and the answer field stands below the
    // prompt.
    EXPECT_EQ(inWindow(prompt).top(), inWindow(ok).top());
    EXPECT_GT(inWindow(field).top(), inWindow(prompt).bottom());
    EXPECT_GT(prompt->height(), 2 * prompt->fontMetrics().height());
    EXPECT_LE(box.width(), availableArea().width());
    EXPECT_EQ(prompt->accessibleName(), words(400));
    // QRect's bottom() is top + height - 1, so a field touching the lower edge of a window 100
    // high has bottom 99 and a difference of 1; anything more is margin.
    EXPECT_GT(box.height() - inWindow(field).bottom(), 1);  // the style's bottom margin
}

}  // namespace
}  // namespace tandrel

int main(int argc, char** argv) {
    // Qt reads this variable when the QApplication is constructed, so it must be set first. The
    // widgets in turn need that application, which is why this program has its own main.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
