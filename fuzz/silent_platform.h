// A platform for the fuzzers: boxes answer their default button, inputs a fixed text, windows do
// nothing.
#pragma once

#include <filesystem>

#include "tandrel/platform.h"

namespace tandrel::fuzz {

/// Shows nothing and never waits, so every engine call runs to its end on its own.
class SilentPlatform : public Platform {
public:
    /// The text every input box answers.
    static constexpr char16_t kInputAnswer[] = u"fuzz";

    /// `appDir` is the application directory the engine sees (a scratch folder).
    explicit SilentPlatform(std::filesystem::path appDir) : appDir_(std::move(appDir)) {}

    int messageBox(const Text& text, const Text& title, int style) override;
    Text inputBox(const Text& prompt, const Text& title) override;
    std::unique_ptr<ScriptWindow> createWindow(int number) override;
    Text setting(const Text& application, const Text& section, const Text& key,
                 const Text& fallback) override;
    Text currentDate() override { return u"2026-12-22"; }
    Text currentTime() override { return u"12:00:00"; }
    NumberFormat numberFormat() override { return {}; }
    std::filesystem::path applicationDir() override { return appDir_; }
    std::filesystem::path executablePath() override { return appDir_ / "tandrel"; }
    std::filesystem::path userDataDir() override { return appDir_ / ".user"; }

private:
    std::filesystem::path appDir_;
};

/// A fresh scratch folder under the system's temporary folder, the same for the whole run.
const std::filesystem::path& scratchDir();

/// Makes the scratch folder the current directory while it lives, so that relative file names
/// in fuzz inputs stay inside it; the fuzzer's own relative paths (corpus folders) work again
/// once it is gone.
class InScratchDir {
public:
    InScratchDir() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(scratchDir());
    }
    ~InScratchDir() { std::filesystem::current_path(previous_); }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace tandrel::fuzz
