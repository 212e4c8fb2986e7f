// The desktop backend on the toolkit's offscreen platform: boxes (buttons, order, default,
// icon, keys and codes), the input box, and script windows (size, caption, printed lines).
#include "platform/gui/gui_platform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/gui/form_window.h"
#include "platform/gui/twips.h"

namespace tandrel {
namespace {

// Exercises one shared GuiPlatform, made before the first test and deleted after the last. Boxes
// block their caller, so they are opened on a second thread while the test thread waits for them
// with withOpenBox, inspects them and presses keys or buttons. Script windows are driven through
// the handle from createWindow, and the widget behind it is then examined inside runOnGuiThread.
// The window tests rely on earlier tests' windows being gone once their handles have left scope.
GuiPlatform* desktop = nullptr;

class DesktopEnvironment : public ::testing::Environment {
public:
    // Called from within RUN_ALL_TESTS, so after main has set QT_QPA_PLATFORM. A static object
    // would be constructed before main and miss that setting.
    void SetUp() override { desktop = new GuiPlatform; }
    void TearDown() override {
        delete desktop;
        desktop = nullptr;
    }
};

/// Waits until a modal box is open, then runs `inspect` on it on the toolkit's thread.
void withOpenBox(const std::function<void(QWidget&)>& inspect) {
    // The loop ends only when a box is visible, so the caller must already have one on its way on
    // another thread.
    for (;;) {
        QWidget* box = nullptr;
        // The pointer is read right after this call, which relies on runOnGuiThread returning only
        // once the function has run.
        desktop->runOnGuiThread([&] { box = QApplication::activeModalWidget(); });
        if (box && box->isVisible()) {
            desktop->runOnGuiThread([&] { inspect(*box); });
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Holds copies of the texts rather than pointers to widgets, so it can be compared after the box
// is gone.
struct BoxSeen {
    std::vector<std::string> buttons;  // left to right as laid out
    std::string defaultButton;
    std::string icon;
    std::string title;
    std::string text;
};

BoxSeen look(QWidget& box) {
    BoxSeen seen;
    auto buttons = box.findChildren<QPushButton*>();
    // findChildren follows the object tree, which need not be the order on screen, so the buttons
    // are sorted by their horizontal position.
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    for (QPushButton* b : buttons) {
        seen.buttons.push_back(b->objectName().toStdString());
        if (b->isDefault()) seen.defaultButton = b->objectName().toStdString();
    }
    // A box without an icon label leaves the name empty, which is what the cases without an icon
    // expect.
    if (auto* icon = box.findChild<QLabel*>("icon"))
        seen.icon = icon->property("iconName").toString().toStdString();
    seen.title = box.windowTitle().toStdString();
    if (auto* text = box.findChild<QLabel*>("text")) seen.text = text->text().toStdString();
    return seen;
}

/// Opens a box of `style` on another thread, as the engine would, lets `act` work on it,
/// and gives the code the box returned.
int answerBox(int style, const std::function<void(QWidget&)>& act, BoxSeen* seen = nullptr) {
    // messageBox does not return until the box is answered, so it needs its own thread. The launch
    // policy matters: a deferred call would start only at code.get(), and withOpenBox would wait
    // for a box that nobody opens.
    auto code = std::async(std::launch::async, [style] {
        return desktop->messageBox(u"Text <b>as is</b>", u"Title", style);
    });
    withOpenBox([&](QWidget& box) {
        // Taken before act, which normally closes the box.
        if (seen) *seen = look(box);
        act(box);
    });
    // Blocks until the box has closed, so act must end by answering it.
    return code.get();
}

// Sends the key to the widget that has the focus, as a real keyboard would, and to the box itself
// if nothing has it.
std::function<void(QWidget&)> key(Qt::Key k) {
    return [k](QWidget& box) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
        QTest::keyClick(target, k);
    };
}

TEST(DesktopBox, ButtonsStandInTheSetsOrderWithTheStylesDefault) {
    struct Case {
        int style;
        std::vector<std::string> buttons;
        std::string defaultButton;
        std::string icon;
    };
    // A style is a sum of button set, icon and default button. For example 2 + 48 + 512 is the
    // Abort/Retry/Ignore set, the warning icon and the third button as default. Leaving out the
    // last part makes the first button the default.
    const Case cases[] = {
        {0, {"OK"}, "OK", ""},
        {1 + 16, {"OK", "Cancel"}, "OK", "error"},
        {1 + 256, {"OK", "Cancel"}, "Cancel", ""},
        {2 + 48 + 512, {"Abort", "Retry", "Ignore"}, "Ignore", "warning"},
        {3 + 32 + 256, {"Yes", "No", "Cancel"}, "No", "question"},
        {4 + 64, {"Yes", "No"}, "Yes", "information"},
        {4 + 512, {"Yes", "No"}, "Yes", ""},  // no third button: the first is the default
        {5, {"Retry", "Cancel"}, "Retry", ""},
    };
    for (const Case& c : cases) {
        BoxSeen seen;
        // Return is only there to close the box; the code it gives is checked in the next test.
        answerBox(c.style, key(Qt::Key_Return), &seen);
        EXPECT_EQ(seen.buttons, c.buttons) << "style " << c.style;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << "style " << c.style;
        EXPECT_EQ(seen.icon, c.icon) << "style " << c.style;
        EXPECT_EQ(seen.title, "Title");
        EXPECT_EQ(seen.text, "Text <b>as is</b>");  // shown as plain text
    }
}

TEST(DesktopBox, KeysAndClicksGiveTheButtonCodes) {
    // Finds the button by object name, so the name must exist in the box of that style. The inner
    // function keeps the pointer, which is fine for the string literals passed here.
    auto click = [](const char* name) {
        return [name](QWidget& box) {
            QTest::mouseClick(box.findChild<QPushButton*>(name), Qt::LeftButton);
        };
    };
    struct Case {
        int style;
        std::function<void(QWidget&)> act;
        int code;
    };
    const Case cases[] = {
        {0, key(Qt::Key_Return), 1},
        {0, key(Qt::Key_Escape), 1},
        {1, key(Qt::Key_Escape), 2},
        {1 + 256, key(Qt::Key_Return), 2},
        {2 + 256, key(Qt::Key_Return), 4},
        {2, key(Qt::Key_I), 5},
        {2, click("Abort"), 3},
        {3 + 512, key(Qt::Key_Return), 2},
        {3, key(Qt::Key_Escape), 2},
        {3, key(Qt::Key_N), 7},
        {4 + 32, key(Qt::Key_Y), 6},
        {4 + 32, click("No"), 7},
        {4 + 256, key(Qt::Key_Return), 7},
        {5, key(Qt::Key_Escape), 2},
        {5, click("Retry"), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(answerBox(c.style, c.act), c.code) << "style " << c.style;
}

TEST(DesktopBox, EscapeDoesNothingWithoutCancel) {
    // Abort/Retry/Ignore and Yes/No are the sets that have no Cancel button.
    for (int style : {2, 4}) {
        int code = answerBox(style, [](QWidget& box) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            box.close();  // the title bar's close button does nothing either
            EXPECT_TRUE(box.isVisible());
            // The box still has to be answered, or answerBox would not return. Return presses the
            // default, which is the first button here: Abort with code 3 or Yes with code 6.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        EXPECT_EQ(code, style == 2 ? 3 : 6);
    }
}

// Same arrangement as answerBox: the blocking call runs on its own thread, and act must close the
// box before get() can return.
Text typedIn(const std::function<void(QWidget&)>& act) {
    auto answer =
        std::async(std::launch::async, [] { return desktop->inputBox(u"Your name?", u"Ask"); });
    withOpenBox(act);
    return answer.get();
}

TEST(DesktopInputBox, GivesTheTypedTextOrNothingWhenCancelled) {
    auto typeThen = [](Qt::Key k) {
        return [k](QWidget& box) {
            EXPECT_EQ(box.windowTitle(), "Ask");
            EXPECT_EQ(box.findChild<QLabel*>("prompt")->text(), "Your name?");
            auto* field = box.findChild<QLineEdit*>("answer");
            // The field has to start empty, since the typed characters are added to whatever it
            // holds.
            EXPECT_TRUE(field->text().isEmpty());
            QTest::keyClicks(field, "Zo");
            // The letter is sent as the event's text under an unknown key code, so the field has
            // to take the text and cannot derive it from the key.
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8("ë"),
                                Qt::NoModifier);
            QTest::keyClick(field, k);
        };
    };
    EXPECT_EQ(typedIn(typeThen(Qt::Key_Return)), u"Zoë");
    // The typed text is dropped on Escape. The script therefore gets the same empty text for a
    // cancelled box as for one confirmed without typing.
    EXPECT_EQ(typedIn(typeThen(Qt::Key_Escape)), u"");
    EXPECT_EQ(typedIn([](QWidget& box) {
                  QTest::keyClicks(box.findChild<QLineEdit*>("answer"), "x");
                  QTest::mouseClick(box.findChild<QPushButton*>("Cancel"), Qt::LeftButton);
              }),
              u"");
}

/// The single script window the desktop holds right now.
FormWindow& onlyWindow() {
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns nothing. The caller
    // has to keep a window handle alive, as the next line takes the first window without looking
    // further.
    EXPECT_EQ(desktop->windows().size(), 1u);
    return **desktop->windows().begin();
}

TEST(DesktopWindow, StartsHiddenAsForm1WithTheClientAreaInTwips) {
    auto window = desktop->createWindow(1);
    desktop->runOnGuiThread([] {
        FormWindow& w = onlyWindow();
        double dpiX = w.screen()->logicalDotsPerInchX();
        double dpiY = w.screen()->logicalDotsPerInchY();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.windowTitle(), "Form1");
        EXPECT_EQ(w.width(), twipsToPixels(4680, dpiX));
        EXPECT_EQ(w.height(), twipsToPixels(3195, dpiY));
        // The checks above use the same conversion as the expected value. At 96 dots per inch the
        // result is pinned to fixed numbers instead: 4680 / 1440 * 96 = 312 and 3195 / 1440 * 96 =
        // 213.
        if (dpiX == 96 && dpiY == 96) {
            EXPECT_EQ(w.size(), QSize(312, 213));
        }
    });
}

/// Run a second time with QT_SCALE_FACTOR=2 (see CMakeLists.txt): a HiDPI screen draws with
/// more device pixels, and the window keeps its size in twips at the logical resolution.
TEST(DesktopWindow, SizesInTwipsDoNotDependOnTheDevicePixelRatio) {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    // Without the variable the ratio is taken as 1, which is what the ordinary run expects.
    double ratio = factor ? std::atof(factor) : 1.0;
    auto window = desktop->createWindow(1);
    window->show();
    window->setWidth(6000);
    desktop->runOnGuiThread([ratio] {
        FormWindow& w = onlyWindow();
        EXPECT_DOUBLE_EQ(w.devicePixelRatioF(), ratio);
        // setWidth sets the outer width, frame included, hence frameGeometry here. The height was
        // not set, so it is still the client height the window started with.
        EXPECT_EQ(w.frameGeometry().width(),
                  twipsToPixels(6000, w.screen()->logicalDotsPerInchX()));
        EXPECT_EQ(w.height(), twipsToPixels(3195, w.screen()->logicalDotsPerInchY()));
    });
}

TEST(DesktopWindow, ShowHideCaptionAndOuterSize) {
    auto window = desktop->createWindow(1);
    window->show();
    window->setCaption(u"Olá");
    window->setWidth(6000);
    window->setHeight(1440);
    desktop->runOnGuiThread([] {
        FormWindow& w = onlyWindow();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Olá"));
        double dpi = w.screen()->logicalDotsPerInchX();
        // At 96 dots per inch these are 400 pixels for 6000 twips and 96 pixels for 1440 twips,
        // both measured over the frame and not the client area.
        EXPECT_EQ(w.frameGeometry().width(), twipsToPixels(6000, dpi));
        EXPECT_EQ(w.frameGeometry().height(),
                  twipsToPixels(1440, w.screen()->logicalDotsPerInchY()));
    });
    window->hide();
    desktop->runOnGuiThread([] { EXPECT_FALSE(onlyWindow().isVisible()); });
}

/// The rows of `image` that hold a pixel darker than the window's background.
std::vector<int> inkedRows(const QImage& image) {
    // Rows are visited from top to bottom and entered once each, so front() is the highest inked
    // row and back() the lowest. The threshold presumes dark text on a light background.
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(DesktopWindow, PrintedLinesAreDrawnOneUnderTheOtherAndKept) {
    auto window = desktop->createWindow(1);
    window->show();
    window->printLine(u"First line");
    window->printLine(u"Second line");
    desktop->runOnGuiThread([] {
        FormWindow& w = onlyWindow();
        EXPECT_EQ(w.lines(), QStringList({"First line", "Second line"}));
        QFontMetrics metrics(w.font());
        // Drawn again from the kept lines each time: what grab() shows is a fresh paint.
        for (int round = 0; round < 2; ++round) {
            std::vector<int> rows = inkedRows(w.grab().toImage());
            // Inside a lambda ASSERT leaves just the lambda. It is enough here, because front()
            // and back() need a row to exist.
            ASSERT_FALSE(rows.empty());
            EXPECT_LT(rows.front(), metrics.lineSpacing());  // first line at the top
            // With two lines printed, the lowest ink must lie in the second line's band, from one
            // line spacing up to two.
            EXPECT_GE(rows.back(), metrics.lineSpacing());   // second line below it
            EXPECT_LT(rows.back(), 2 * metrics.lineSpacing());
            // Hiding and showing the window before the second round checks that the lines survive
            // it.
            w.hide();
            w.show();
        }
    });
}

TEST(DesktopWindow, KeepsLinesUpToTheLimitAndCountsThePrintPositionBeyond) {
    auto window = desktop->createWindow(1);
    for (qsizetype i = 0; i < kMaxKeptLines; ++i) window->printLine(u"x");
    desktop->runOnGuiThread([] { EXPECT_EQ(onlyWindow().lines().size(), kMaxKeptLines); });
    window->printLine(u"one past");
    desktop->runOnGuiThread([] {
        // The extra line is not stored, but it still moves the print position: lines() stays at
        // the limit while printedLines() is one more.
        EXPECT_EQ(onlyWindow().lines().size(), kMaxKeptLines);
        EXPECT_EQ(onlyWindow().printedLines(), kMaxKeptLines + 1);
    });
}

/// The leftmost column of `image` that holds a pixel darker than the window's background.
int firstInkedColumn(const QImage& image) {
    // Columns form the outer loop, so the first dark pixel found is in the leftmost inked column.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) return x;
    // Nothing drawn. The caller's comparison with a margin above zero then fails as it should.
    return -1;
}

QScrollBar* scrollBar(FormWindow& w, Qt::Orientation orientation) {
    for (QScrollBar* bar : w.findChildren<QScrollBar*>())
        if (bar->orientation() == orientation) return bar;
    return nullptr;
}

TEST(DesktopWindow, FirstPrintedLineStartsAtTheStylesMargin) {
    auto window = desktop->createWindow(1);
    window->show();
    // The line begins with a vertical bar, whose ink lies close to where the text starts.
    window->printLine(u"|margin");
    desktop->runOnGuiThread([] {
        FormWindow& w = onlyWindow();
        int margin = w.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &w);
        // With a margin of zero the test could not tell a line that respects it from one drawn at
        // the edge.
        ASSERT_GT(margin, 0);
        int column = firstInkedColumn(w.grab().toImage());
        EXPECT_GE(column, margin);
        EXPECT_LT(column, margin + w.fontMetrics().averageCharWidth());
    });
}

TEST(DesktopWindow, LinesBeyondTheWindowAreReachableByScrolling) {
    auto window = desktop->createWindow(1);
    window->show();
    constexpr int kLines = 30;
    for (int i = 0; i < kLines; ++i) window->printLine(u"a line");
    // Far wider than the window, so that the horizontal bar is needed too.
    window->printLine(std::u16string(300, u'w'));
    desktop->runOnGuiThread([] {
        FormWindow& w = onlyWindow();
        QScrollBar* vertical = scrollBar(w, Qt::Vertical);
        QScrollBar* horizontal = scrollBar(w, Qt::Horizontal);
        ASSERT_TRUE(vertical && horizontal);
        EXPECT_TRUE(vertical->isVisible());
        EXPECT_TRUE(horizontal->isVisible());
        int spacing = QFontMetrics(w.font()).lineSpacing();
        // For a scroll bar, maximum plus page step is the length of the whole content. It has to
        // cover the 30 short lines and the wide one, 31 line spacings.
        EXPECT_GE(vertical->maximum() + vertical->pageStep(), (kLines + 1) * spacing);
        EXPECT_GE(horizontal->maximum() + horizontal->pageStep(),
                  QFontMetrics(w.font()).horizontalAdvance(QString(300, 'w')));
        // Scrolled to the end, the last lines are drawn where the first ones were.
        vertical->setValue(vertical->maximum());
        std::vector<int> rows = inkedRows(w.grab(QRect(0, 0, 40, w.height())).toImage());
        ASSERT_FALSE(rows.empty());
        EXPECT_GT(rows.back(), w.height() - 3 * spacing);
    });
}

TEST(DesktopWindow, TwoWindowsDoNotShareATopLeftCorner) {
    auto first = desktop->createWindow(1);
    auto second = desktop->createWindow(2);
    first->show();
    second->show();
    // Reads the positions afresh on each call, because a window may get its final place some time
    // after show().
    auto corners = [] {
        std::vector<QPoint> seen;
        desktop->runOnGuiThread([&] {
            for (FormWindow* w : desktop->windows()) seen.push_back(w->frameGeometry().topLeft());
        });
        return seen;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<QPoint> seen = corners();
    // Ends as soon as the corners differ and gives up after 20 seconds. The size is tested first,
    // so seen[1] is not read when a window is missing.
    while (seen.size() == 2 && seen[0] == seen[1] && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = corners();
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
}

TEST(DesktopWindow, TextBoxControlAtItsPositionInTwips) {
    auto window = desktop->createWindow(1);
    window->addTextBox(u"Text1", 20, 20);
    desktop->runOnGuiThread([] {
        FormWindow& w = onlyWindow();
        auto* box = w.findChild<QLineEdit*>("Text1");
        ASSERT_NE(box, nullptr);
        // The window was not shown, and a child of a hidden window does not count as visible.
        // isHidden() asks only whether the control itself was hidden.
        EXPECT_FALSE(box->isHidden());
        EXPECT_EQ(box->pos(), QPoint(twipsToPixels(20, w.screen()->logicalDotsPerInchX()),
                                     twipsToPixels(20, w.screen()->logicalDotsPerInchY())));
    });
}

TEST(DesktopWindow, WaitForWindowsReturnsOnceTheLastShownWindowIsClosed) {
    auto first = desktop->createWindow(1);
    auto second = desktop->createWindow(2);
    first->show();
    second->show();
    auto waited = std::async(std::launch::async, [] { desktop->waitForWindows(); });
    // A timeout is the wanted outcome: with both windows open the call must still be waiting.
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    desktop->runOnGuiThread([] {
        // The handles first and second stay alive, so the wait has to end because of the closing
        // and not because a window was destroyed.
        for (FormWindow* w : desktop->windows())
            if (w->windowTitle() == "Form1") w->close();  // as the person closes it
    });
    waited.get();
    desktop->waitForWindows();  // nothing shown: returns at once
}

TEST(Twips, ConvertAtTheScreensResolution) {
    // There are 1440 twips to an inch, so pixels are twips * dpi / 1440: 4680 at 144 gives 468,
    // and 20 at 96 gives 1.33, which becomes 1.
    EXPECT_EQ(twipsToPixels(4680, 96), 312);
    EXPECT_EQ(twipsToPixels(3195, 96), 213);
    EXPECT_EQ(twipsToPixels(4680, 144), 468);
    EXPECT_EQ(twipsToPixels(20, 96), 1);
    EXPECT_EQ(twipsToPixels(0, 96), 0);
}

}  // namespace
}  // namespace tandrel

int main(int argc, char** argv) {
    // Must come before the application object is made. The final 0 keeps a value that is already
    // set, so the tests can also be run on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tandrel::DesktopEnvironment);
    return RUN_ALL_TESTS();
}
