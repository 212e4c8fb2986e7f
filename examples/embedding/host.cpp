// A host program that embeds the engine: its own platform, variables handed to a script, a result
// read back.
#include <iostream>

#include "tandrel/engine.h"

namespace {

// Message boxes go to standard output and are answered with their default button; this host
// has no windows to show, so script windows are drawn as lines too.
class ConsoleWindow : public tandrel::ScriptWindow {
public:
    explicit ConsoleWindow(int number) : number_(number) {}
    void show() override {}
    void hide() override {}
    void setCaption(const tandrel::Text& caption) override { say("caption", caption); }
    void setWidth(double) override {}
    void setHeight(double) override {}
    void printLine(const tandrel::Text& line) override { say("print", line); }
    void addTextBox(const tandrel::Text&, int, int) override {}

private:
    void say(const char* what, const tandrel::Text& text) {
        std::cout << "[window " << number_ << "] " << what << ": " << tandrel::toUtf8(text) << "\n";
    }
    int number_;
};

class ConsolePlatform : public tandrel::Platform {
public:
    int messageBox(const tandrel::Text& text, const tandrel::Text& title, int) override {
        std::cout << "[" << tandrel::toUtf8(title) << "] " << tandrel::toUtf8(text) << "\n";
        return 1;
    }
    tandrel::Text inputBox(const tandrel::Text&, const tandrel::Text&) override { return u"host"; }
    std::unique_ptr<tandrel::ScriptWindow> createWindow(int number) override {
        return std::make_unique<ConsoleWindow>(number);
    }
    tandrel::Text setting(const tandrel::Text&, const tandrel::Text&, const tandrel::Text&,
                          const tandrel::Text& fallback) override {
        return fallback;
    }
    tandrel::Text currentDate() override { return u"2026-12-22"; }
    tandrel::Text currentTime() override { return u"12:00:00"; }
    tandrel::NumberFormat numberFormat() override { return {}; }
    std::filesystem::path applicationDir() override { return std::filesystem::current_path(); }
    std::filesystem::path executablePath() override { return applicationDir() / "host"; }
    std::filesystem::path userDataDir() override { return applicationDir(); }
};

}  // namespace

int main() {
    ConsolePlatform platform;
    tandrel::MainT engine(platform);
    try {
        // Hand a value to compiled lines: Exec runs on the stores as they are, while RunC and
        // Run empty them first.
        engine.add_var(u"name$", u"\"world\"");
        tandrel::LineList lines = {
            u"greeting$ << \"Hello, \" & name$ & \"!\"",
            u"\u01921\u00A3System.messagebox(greeting$)\u01921\u00A3",
            u"n% << 6*7",
        };
        engine.Exec(lines, false);
        std::cout << "n% = " << tandrel::toUtf8(engine.get_var(u"n%").textForm()) << "\n";
        std::cout << "2+3*4 = " << tandrel::toUtf8(engine.FormatEval(u"2+3*4")) << "\n";
    } catch (const tandrel::Failure& failure) {
        std::cerr << "run-time failure: " << failure.what() << "\n";
        return 3;
    }
    return 0;
}
