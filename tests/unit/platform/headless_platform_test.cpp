// The headless backend: its log lines and how it reads its answers.
#include "platform/headless_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tandrel {
namespace {

namespace fs = std::filesystem;

// Checks the headless backend through the two files that the environment variables name: one it
// reads answers from, one it logs to. A test writes its answers first, makes a HeadlessPlatform,
// calls it as the engine would, and compares the returned values and the log text. Each answer
// line serves one box, in order, and a box left without a usable line gets its default.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs that run side by side out of each other's files.
        dir_ = fs::temp_directory_path() / ("tandrel-headless-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        ::setenv("TANDREL_UI_LOG", (dir_ / "ui.log").c_str(), 1);
        ::setenv("TANDREL_UI_ANSWERS", (dir_ / "answers").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TANDREL_UI_LOG");
        ::unsetenv("TANDREL_UI_ANSWERS");
        fs::remove_all(dir_);
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the platform is made.
    void answers(const std::string& text) { std::ofstream(dir_ / "answers") << text; }
    std::string log() {
        std::ifstream in(dir_ / "ui.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(HeadlessTest, MessageBoxAnswersInOrderWithDefaultsForMissingLines) {
    // Four lines for five boxes, so the last one finds none. An empty or unreadable line still
    // uses up its turn; otherwise the 2 would go to an earlier box.
    answers("7\n\nnot a number\n2\r\n");
    HeadlessPlatform p;
    const std::pair<int, int> boxes[] = {
        {4 + 32, 7},   // answered 7
        {3 + 256, 7},  // empty line: the default, second button of Yes/No/Cancel
        {2 + 512, 5},  // not a number: the default, third button Ignore
        {1, 2},        // answered 2 (CR LF line end)
        {5 + 512, 4},  // no line left: Retry/Cancel has no third button, the first is default
    };
    for (auto [style, expected] : boxes)
        EXPECT_EQ(p.messageBox(u"t", u"T", style), expected) << style;
    std::string text = log();
    // Just the first log line is compared. It holds the style as one number, 4 + 32 = 36.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              R"({"event":"msgbox","title":"T","text":"t","style":36,"answer":7})");
}

TEST_F(HeadlessTest, InputBoxTakesTheLineAndEmptyWhenMissing) {
    answers("olá\n");
    HeadlessPlatform p;
    EXPECT_EQ(p.inputBox(u"Nome?", u"TandrelDLL"), u"olá");
    EXPECT_EQ(p.inputBox(u"Again?", u"T"), u"");
    EXPECT_EQ(log(),
              "{\"event\":\"inputbox\",\"title\":\"TandrelDLL\",\"prompt\":\"Nome?\",\"answer\":"
              "\"olá\"}\n"
              "{\"event\":\"inputbox\",\"title\":\"T\",\"prompt\":\"Again?\",\"answer\":\"\"}\n");
}

TEST_F(HeadlessTest, WindowActionsAreLogged) {
    HeadlessPlatform p;
    auto w = p.createWindow(2);
    w->show();
    w->setCaption(u"Fim: \"x\"");
    w->setWidth(6000);
    w->setHeight(1234.5);
    w->printLine(u"linha");
    w->addTextBox(u"Text1", 20, 20);
    w->hide();
    // A whole number is written without a fraction, 1234.5 with one, and the quotes in the caption
    // are escaped. For the text box only its name is logged, not its position.
    EXPECT_EQ(log(), R"({"event":"window","window":2,"action":"create"})"
                     "\n"
                     R"({"event":"window","window":2,"action":"show"})"
                     "\n"
                     R"({"event":"window","window":2,"action":"caption","value":"Fim: \"x\""})"
                     "\n"
                     R"({"event":"window","window":2,"action":"width","value":6000})"
                     "\n"
                     R"({"event":"window","window":2,"action":"height","value":1234.5})"
                     "\n"
                     R"({"event":"window","window":2,"action":"print","value":"linha"})"
                     "\n"
                     R"({"event":"window","window":2,"action":"control","value":"Text1"})"
                     "\n"
                     R"({"event":"window","window":2,"action":"hide"})"
                     "\n");
}

}  // namespace
}  // namespace tandrel
