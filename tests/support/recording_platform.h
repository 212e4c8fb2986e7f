// A platform for tests: records every box and window action, answers from a queue.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "tandrel/platform.h"

namespace tandrel::testing {

/// One recorded box or window action.
struct UiEvent {
    std::string kind;    // "msgbox", "inputbox" or "window"
    Text title;          // box title
    Text text;           // box text, input prompt, or window action value
    int style = 0;       // message box style
    int window = 0;      // window number
    std::string action;  // window action

    bool operator==(const UiEvent&) const = default;
};

/// A folder of this test process's own, removed when the process ends: test processes run in
/// parallel, and the engine keeps its intermediate files (the joined script) in the
/// application folder, so a shared folder would let one test read another's file.
const std::filesystem::path& processAppDir();

/// Records what the engine shows; message boxes answer the queued codes (the default button
/// when the queue is empty) and input boxes the queued texts (empty when none).
class RecordingPlatform : public Platform {
public:
    std::vector<UiEvent> events;
    std::deque<int> buttonAnswers;
    std::deque<Text> inputAnswers;
    std::filesystem::path appDir = processAppDir();
    NumberFormat format;
    int formatReads = 0;  // calls of numberFormat()
    Text date = u"2026-12-22";
    Text time = u"12:00:00";
    std::vector<std::pair<std::string, Text>> settings;  // "Section/Key" -> value

    int messageBox(const Text& text, const Text& title, int style) override;
    Text inputBox(const Text& prompt, const Text& title) override;
    std::unique_ptr<ScriptWindow> createWindow(int number) override;
    Text setting(const Text& application, const Text& section, const Text& key,
                 const Text& fallback) override;
    Text currentDate() override { return date; }
    Text currentTime() override { return time; }
    NumberFormat numberFormat() override {
        ++formatReads;
        return format;
    }
    std::filesystem::path applicationDir() override { return appDir; }
    std::filesystem::path executablePath() override { return appDir / "tandrel"; }
    std::filesystem::path userDataDir() override { return appDir / ".user"; }

    /// The texts of the message boxes shown, in order.
    std::vector<Text> boxTexts() const;
};

}  // namespace tandrel::testing
