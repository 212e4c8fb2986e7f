// The recording platform used by the unit tests.
#include "recording_platform.h"

#include <unistd.h>

#include <string>

namespace tandrel::testing {
namespace {

struct ProcessFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tandrel-test-" + std::to_string(::getpid()));
    ProcessFolder() { std::filesystem::create_directories(path); }
    ~ProcessFolder() {
        std::error_code ignored;
        // The `error_code` overload reports a failed removal instead of throwing; an exception
        // leaving this destructor would end the process.
        std::filesystem::remove_all(path, ignored);
    }
};

class RecordedWindow : public ScriptWindow {
public:
    // Recording "create" here puts it ahead of the window's other actions. The window keeps a
    // reference, so the platform must outlive it.
    RecordedWindow(RecordingPlatform& p, int number) : p_(p), number_(number) { add("create"); }
    void show() override { add("show"); }
    void hide() override { add("hide"); }
    void setCaption(const Text& caption) override { add("caption", caption); }
    void setWidth(double twips) override { add("width", number(twips)); }
    void setHeight(double twips) override { add("height", number(twips)); }
    void printLine(const Text& line) override { add("print", line); }
    void addTextBox(const Text& name, int, int) override { add("control", name); }

private:
    static Text number(double v) {
        // The cast drops the fraction: 1500.9 twips is recorded as "1500". The result is plain
        // ASCII, so it can be widened character by character.
        std::string s = std::to_string(static_cast<long long>(v));
        return Text(s.begin(), s.end());
    }
    void add(const char* action, const Text& value = {}) {
        UiEvent e;
        e.kind = "window";
        e.window = number_;
        e.action = action;
        e.text = value;
        p_.events.push_back(e);
    }
    RecordingPlatform& p_;
    int number_;
};

// The low four bits of `style` pick the column and bits 8 and 9 the table. Style 260 (256 + 4)
// gives set 4 and the second table, so 7; style 16 gives set 0 and the first table, so 1.
int defaultButton(int style) {
    static const int kFirst[] = {1, 1, 3, 6, 6, 4};
    static const int kSecond[] = {1, 2, 4, 7, 7, 2};
    static const int kThird[] = {1, 1, 5, 2, 6, 4};
    int set = style & 0x0F;
    // The mask lets through 0 to 15 but the tables have six entries, so larger sets fall back to
    // column 0.
    if (set > 5) set = 0;
    switch ((style >> 8) & 3) {
        case 1: return kSecond[set];
        case 2: return kThird[set];
        default: return kFirst[set];
    }
}

}  // namespace

int RecordingPlatform::messageBox(const Text& text, const Text& title, int style) {
    events.push_back(UiEvent{"msgbox", title, text, style, 0, ""});
    // A queued answer is returned as it is, without a check that `style` offers that button.
    if (buttonAnswers.empty()) return defaultButton(style);
    int answer = buttonAnswers.front();
    buttonAnswers.pop_front();
    return answer;
}

Text RecordingPlatform::inputBox(const Text& prompt, const Text& title) {
    events.push_back(UiEvent{"inputbox", title, prompt, 0, 0, ""});
    if (inputAnswers.empty()) return {};
    Text answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

std::unique_ptr<ScriptWindow> RecordingPlatform::createWindow(int number) {
    return std::make_unique<RecordedWindow>(*this, number);
}

Text RecordingPlatform::setting(const Text&, const Text& section, const Text& key,
                                const Text& fallback) {
    // Characters are narrowed one by one, so only ASCII names match reliably. The application name
    // takes no part in the lookup.
    std::string wanted(section.begin(), section.end());
    wanted += "/";
    wanted += std::string(key.begin(), key.end());
    // The first matching entry wins when a key is listed twice, and case matters.
    for (const auto& [k, v] : settings)
        if (k == wanted) return v;
    return fallback;
}

std::vector<Text> RecordingPlatform::boxTexts() const {
    std::vector<Text> out;
    for (const UiEvent& e : events)
        if (e.kind == "msgbox") out.push_back(e.text);
    return out;
}

const std::filesystem::path& processAppDir() {
    // Built on the first call and shared by later ones, so the folder exists before a platform's
    // `appDir` is set from it.
    static const ProcessFolder folder;
    return folder.path;
}

}  // namespace tandrel::testing
