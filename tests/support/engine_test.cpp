// The box checks of the shared engine test set-up.
#include "engine_test.h"

namespace tandrel::testing {
namespace {

std::vector<std::string> utf8(const std::vector<Text>& texts) {
    std::vector<std::string> out;
    for (const Text& t : texts) out.push_back(toUtf8(t));
    return out;
}

}  // namespace

void expectBox(RecordingPlatform& platform, const Text& text, const Text& title, int style,
               const std::string& context) {
    // Any count but one returns here, before `events[0]` is read and before the clear, so the
    // events stay recorded for the next check.
    ASSERT_EQ(platform.events.size(), 1u) << context;
    const UiEvent& box = platform.events[0];
    EXPECT_EQ(box.kind, "msgbox") << context;
    EXPECT_EQ(toUtf8(box.text), toUtf8(text)) << context;
    EXPECT_EQ(toUtf8(box.title), toUtf8(title)) << context;
    EXPECT_EQ(box.style, style) << context;
    platform.events.clear();
}

void expectBoxTexts(RecordingPlatform& platform, const std::vector<Text>& texts,
                    const std::string& context) {
    // Only "msgbox" events are compared: input boxes and window actions do not fail this check,
    // yet the clear below drops them too.
    EXPECT_EQ(utf8(platform.boxTexts()), utf8(texts)) << context;
    platform.events.clear();
}

void expectNoBox(const RecordingPlatform& platform, const std::string& context) {
    // Input boxes and window actions count here as well, not just message boxes.
    EXPECT_TRUE(platform.events.empty()) << context;
}

}  // namespace tandrel::testing
