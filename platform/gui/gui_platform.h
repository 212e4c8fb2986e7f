// The desktop backend: message boxes, input boxes and script windows as real windows.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/environment.h"

namespace tandrel {

class GuiThread;
class FormWindow;

/// Runs the toolkit on a thread of its own (see GuiThread) and hands each call over to it,
/// waiting for the result: the engine's thread blocks while a box is open, and every window
/// stays responsive meanwhile. One per process.
class GuiPlatform : public EnvironmentPlatform {
public:
    /// Starts the toolkit; when the display cannot be opened the process ends with status 2
    /// and a message (with the toolkit's own text after it when `toolkitText`).
    explicit GuiPlatform(bool toolkitText = false);
    ~GuiPlatform() override;
    GuiPlatform(const GuiPlatform&) = delete;
    GuiPlatform& operator=(const GuiPlatform&) = delete;

    /// A modal box with the style's buttons, icon and default button; returns the code of
    /// the button pressed.
    int messageBox(const Text& text, const Text& title, int style) override;
    /// A modal box with the prompt and an empty field; the typed text, empty on Cancel.
    Text inputBox(const Text& prompt, const Text& title) override;
    /// A hidden top-level window "Form1" of 4680 x 3195 twips.
    std::unique_ptr<ScriptWindow> createWindow(int number) override;
    /// Waits until no script window is shown any more, saying so in one line on standard
    /// error when that is a terminal and a window is shown.
    void waitForWindows() override;

    /// Runs `task` on the toolkit's thread and waits for it (widgets may be used only there).
    void runOnGuiThread(const std::function<void()>& task);
    /// The script windows that exist; use them only on the toolkit's thread.
    const std::set<FormWindow*>& windows() const { return windows_; }

private:
    friend class DesktopWindow;
    void windowVisibilityChanged();

    std::unique_ptr<GuiThread> gui_;
    std::set<FormWindow*> windows_;
    std::mutex mutex_;
    std::condition_variable windowsHidden_;
    bool anyWindowShown_ = false;
};

}  // namespace tandrel
