// The headless backend: shows nothing, logs every box and window action as JSON lines and
// takes the answers from a file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace tandrel {

/// Logs to the file named by TANDREL_UI_LOG (standard error when unset) and answers from the
/// file named by TANDREL_UI_ANSWERS, one line per box in the order the boxes appear.
class HeadlessPlatform : public EnvironmentPlatform {
public:
    /// Where the log goes: the file named by TANDREL_UI_LOG, else standard error or nowhere;
    /// or nowhere at all, for an engine that only works for a tool.
    enum class Log { fileElseStandardError, fileElseNowhere, nowhere };

    explicit HeadlessPlatform(Log log = Log::fileElseStandardError);
    ~HeadlessPlatform() override;
    HeadlessPlatform(const HeadlessPlatform&) = delete;
    HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

    /// Logs {"event":"msgbox",...}; answers the next line as a decimal code, or the default
    /// button's code when the line is missing, empty or not a number.
    int messageBox(const Text& text, const Text& title, int style) override;
    /// Logs {"event":"inputbox",...}; answers the next line, the empty text when missing.
    Text inputBox(const Text& prompt, const Text& title) override;
    /// A window whose every action is logged as {"event":"window",...}.
    std::unique_ptr<ScriptWindow> createWindow(int number) override;

    /// Appends one JSON line to the log.
    void log(const std::string& line);

private:
    const std::string* nextAnswer();

    std::FILE* log_ = nullptr;
    bool ownsLog_ = false;
    std::vector<std::string> answers_;
    std::size_t nextAnswer_ = 0;
};

}  // namespace tandrel
