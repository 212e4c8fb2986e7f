// The headless backend: JSON lines for every box and window action, answers from a file.
#include "platform/headless_platform.h"

#include <cstdlib>
#include <fstream>

#include "platform/json.h"
#include "platform/message_box_rules.h"

namespace tandrel {
namespace {

// Stands in for a user interface: windows and boxes show nothing, and what happens to them becomes
// JSON lines in one log. The platform's constructor picks the log and loads the answers once.
// Message boxes and input boxes then share one cursor through nextAnswer(), so a box of either
// kind uses up one line. Windows write through a reference to their platform, which must outlive
// them.
class LoggedWindow : public ScriptWindow {
public:
    LoggedWindow(HeadlessPlatform& platform, int number) : platform_(platform), number_(number) {
        action("create");
    }

    void show() override { action("show"); }
    void hide() override { action("hide"); }
    void setCaption(const Text& caption) override { action("caption", toUtf8(caption)); }
    void setWidth(double twips) override { action("width", twips); }
    void setHeight(double twips) override { action("height", twips); }
    void printLine(const Text& line) override { action("print", toUtf8(line)); }
    void addTextBox(const Text& name, int, int) override { action("control", toUtf8(name)); }

private:
    // Without a value the member is left out, not written as null: show on window 1 gives
    // {"event":"window","window":1,"action":"show"}.
    void action(const char* name, std::optional<json::Value> value = std::nullopt) {
        json::Object o{{"event", "window"}, {"window", number_}, {"action", name}};
        if (value) o.emplace_back("value", *value);
        platform_.log(json::write(o));
    }

    HeadlessPlatform& platform_;
    int number_;
};

}  // namespace

HeadlessPlatform::HeadlessPlatform(Log log) {
    const char* logName = std::getenv("TANDREL_UI_LOG");
    if (log != Log::nowhere && logName && *logName) {
        log_ = std::fopen(logName, "a");
        ownsLog_ = log_ != nullptr;
    }
    // Also reached when the named file cannot be opened; ownsLog_ stays false, so the destructor
    // leaves standard error open.
    if (!log_ && log == Log::fileElseStandardError) log_ = stderr;
    if (const char* answersName = std::getenv("TANDREL_UI_ANSWERS")) {
        std::ifstream in(answersName);
        std::string line;
        // Empty lines are kept, as each holds the place of one box. The carriage return of a CRLF
        // file is cut, or "6\r" would fail the whole-line check in messageBox().
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            answers_.push_back(line);
        }
    }
}

HeadlessPlatform::~HeadlessPlatform() {
    if (ownsLog_) std::fclose(log_);
}

void HeadlessPlatform::log(const std::string& line) {
    if (!log_) return;
    std::fputs((line + "\n").c_str(), log_);
    // Flushed line by line, so the log holds the last action even if the process then ends
    // abruptly.
    std::fflush(log_);
}

const std::string* HeadlessPlatform::nextAnswer() {
    if (nextAnswer_ >= answers_.size()) {
        ++nextAnswer_;
        return nullptr;
    }
    return &answers_[nextAnswer_++];
}

int HeadlessPlatform::messageBox(const Text& text, const Text& title, int style) {
    int answer = decodeStyle(style).defaultCode();
    if (const std::string* line = nextAnswer(); line && !line->empty()) {
        char* end = nullptr;
        long code = std::strtol(line->c_str(), &end, 10);
        // The whole line must be a number from 0 to 32767: "6" answers 6, while "6x" and "40000"
        // keep the default. The code is not checked against the style's buttons.
        if (end != line->c_str() && *end == '\0' && code >= 0 && code <= 0x7FFF)
            answer = static_cast<int>(code);
    }
    log(json::write(json::Object{{"event", "msgbox"},
                                 {"title", toUtf8(title)},
                                 {"text", toUtf8(text)},
                                 {"style", style},
                                 {"answer", answer}}));
    return answer;
}

Text HeadlessPlatform::inputBox(const Text& prompt, const Text& title) {
    // A missing line and an empty one log and return the same empty answer.
    const std::string* line = nextAnswer();
    std::string answer = line ? *line : std::string();
    log(json::write(json::Object{{"event", "inputbox"},
                                 {"title", toUtf8(title)},
                                 {"prompt", toUtf8(prompt)},
                                 {"answer", answer}}));
    return fromUtf8(answer);
}

std::unique_ptr<ScriptWindow> HeadlessPlatform::createWindow(int number) {
    return std::make_unique<LoggedWindow>(*this, number);
}

}  // namespace tandrel
