// The shared set-up of engine tests: a fresh engine on a recording platform, and the checks
// of the message boxes it showed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel::testing {

/// The title and icon of the engine's error boxes ("Tandrel Error", the error icon).
inline const Text kTandrelError = u"Tandrel Error";
inline constexpr int kErrorIcon = 16;

/// An engine on a recording platform of its own: one per test, or one per case of a table.
struct EngineOnPlatform {
    RecordingPlatform platform;
    MainT engine{platform};
};

/// Expects that exactly one thing was shown since the last check: a message box with `text`,
/// `title` and `style`. Forgets what was recorded, so the next check starts afresh. `context`
/// names the case in a failure message.
void expectBox(RecordingPlatform& platform, const Text& text, const Text& title = kTandrelError,
               int style = kErrorIcon, const std::string& context = {});

/// Expects that the message boxes shown since the last check have `texts`, in order, and
/// forgets what was recorded.
void expectBoxTexts(RecordingPlatform& platform, const std::vector<Text>& texts,
                    const std::string& context = {});

/// Expects that nothing was shown since the last check.
void expectNoBox(const RecordingPlatform& platform, const std::string& context = {});

/// The shared fixture: a fresh engine for each test, with the box checks on its platform.
class EngineTest : public ::testing::Test, public EngineOnPlatform {
protected:
    void expectBox(const Text& text, const Text& title = kTandrelError, int style = kErrorIcon,
                   const std::string& context = {}) {
        testing::expectBox(platform, text, title, style, context);
    }
    void expectBoxTexts(const std::vector<Text>& texts, const std::string& context = {}) {
        testing::expectBoxTexts(platform, texts, context);
    }
    void expectNoBox(const std::string& context = {}) { testing::expectNoBox(platform, context); }
};

}  // namespace tandrel::testing
