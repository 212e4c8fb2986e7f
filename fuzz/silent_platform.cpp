// The silent platform of the fuzzers.
#include "silent_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/message_box_rules.h"

namespace tandrel::fuzz {
namespace {

// Answers each request at once from its arguments or a constant, and creates the process's one
// scratch folder on first use.
class SilentWindow : public ScriptWindow {
public:
    void show() override {}
    void hide() override {}
    void setCaption(const Text&) override {}
    void setWidth(double) override {}
    void setHeight(double) override {}
    void printLine(const Text&) override {}
    void addTextBox(const Text&, int, int) override {}
};

}  // namespace

// Only the style decides the answer: the code of the default button it decodes to.
int SilentPlatform::messageBox(const Text&, const Text&, int style) {
    return decodeStyle(style).defaultCode();
}

Text SilentPlatform::inputBox(const Text&, const Text&) { return kInputAnswer; }

std::unique_ptr<ScriptWindow> SilentPlatform::createWindow(int) {
    return std::make_unique<SilentWindow>();
}

Text SilentPlatform::setting(const Text&, const Text&, const Text&, const Text& fallback) {
    return fallback;
}

const std::filesystem::path& scratchDir() {
    // A static's initializer runs once, even with several threads, so later calls return the same
    // folder.
    static const std::filesystem::path dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tandrel-fuzz-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern then
        // holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace tandrel::fuzz
