// The desktop backend: every call handed to the toolkit's thread.
#include "platform/gui/gui_platform.h"

#include <unistd.h>

#include <cstdio>

#include "platform/gui/form_window.h"
#include "platform/gui/gui_thread.h"
#include "platform/gui/message_dialog.h"

namespace tandrel {
namespace {

// Turns the engine's calls into work on the toolkit's thread and carries the results back. Each
// window is a FormWindow registered in a set and reached through a handle whose methods all pass
// through one helper. Boxes run their own modal loop there while the caller blocks. The window set
// belongs to the toolkit's thread and has no lock; only the flag saying whether a window is shown
// crosses threads, guarded by the mutex, and waitForWindows sleeps on it.
QString toQString(const Text& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

Text fromQString(const QString& text) {
    return Text(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size()));
}

}  // namespace

/// The engine's handle on one FormWindow; every method runs on the toolkit's thread.
class DesktopWindow : public ScriptWindow {
public:
    // The handle keeps a reference to the platform and uses it even in its destructor, so it must
    // be destroyed before the platform.
    DesktopWindow(GuiPlatform& platform, FormWindow* window)
        : platform_(platform), window_(window) {}
    ~DesktopWindow() override {
        platform_.runOnGuiThread([this] {
            // Leaving the set before deletion keeps windowVisibilityChanged from meeting a dead
            // pointer.
            platform_.windows_.erase(window_);
            delete window_;
        });
    }
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    void show() override {
        on([](FormWindow& w) {
            w.show();
            w.raise();
        });
    }
    void hide() override {
        on([](FormWindow& w) { w.hide(); });
    }
    void setCaption(const Text& caption) override {
        on([text = toQString(caption)](FormWindow& w) { w.setWindowTitle(text); });
    }
    void setWidth(double twips) override {
        on([twips](FormWindow& w) { w.setOuterWidth(twips); });
    }
    void setHeight(double twips) override {
        on([twips](FormWindow& w) { w.setOuterHeight(twips); });
    }
    void printLine(const Text& line) override {
        on([text = toQString(line)](FormWindow& w) { w.printLine(text); });
    }
    void addTextBox(const Text& name, int left, int top) override {
        on([text = toQString(name), left, top](FormWindow& w) { w.addTextBox(text, left, top); });
    }

private:
    template <typename Action>
    void on(Action action) {
        // Capturing `action` by reference works because the call returns only after the task has
        // run.
        platform_.runOnGuiThread([this, &action] { action(*window_); });
    }

    GuiPlatform& platform_;
    FormWindow* window_;
};

GuiPlatform::GuiPlatform(bool toolkitText) : gui_(std::make_unique<GuiThread>(toolkitText)) {}

GuiPlatform::~GuiPlatform() {
    // Widgets must be deleted on the toolkit's thread, which still runs here: `gui_` is destroyed
    // after this body, and as the first member declared, it goes last.
    runOnGuiThread([this] {
        for (FormWindow* window : windows_) delete window;
        windows_.clear();
    });
}

void GuiPlatform::runOnGuiThread(const std::function<void()>& task) { gui_->run(task); }

int GuiPlatform::messageBox(const Text& text, const Text& title, int style) {
    int code = 0;
    runOnGuiThread([&] {
        // The dialog is built, run and destroyed inside the task, so it never exists on the
        // engine's thread.
        MessageDialog dialog(toQString(text), toQString(title), style);
        code = dialog.exec();
    });
    return code;
}

Text GuiPlatform::inputBox(const Text& prompt, const Text& title) {
    Text answer;
    runOnGuiThread([&] {
        InputDialog dialog(toQString(prompt), toQString(title));
        dialog.exec();
        answer = fromQString(dialog.answer());
    });
    return answer;
}

std::unique_ptr<ScriptWindow> GuiPlatform::createWindow(int) {
    FormWindow* window = nullptr;
    runOnGuiThread([&] {
        // The callback holds the platform's `this`. It cannot run before the insertion below,
        // since the new window starts hidden.
        window = new FormWindow([this] { windowVisibilityChanged(); });
        windows_.insert(window);
    });
    return std::make_unique<DesktopWindow>(*this, window);
}

void GuiPlatform::windowVisibilityChanged() {
    bool shown = false;
    // Runs on the toolkit's thread, from show and hide events. isHidden is true only for windows
    // explicitly hidden, so a minimised one still counts as shown.
    for (FormWindow* window : windows_) shown = shown || !window->isHidden();
    {
        // The lock covers just the flag; changing it under the mutex means a waiter cannot miss
        // the change between its test and its sleep.
        std::lock_guard lock(mutex_);
        anyWindowShown_ = shown;
    }
    windowsHidden_.notify_all();
}

void GuiPlatform::waitForWindows() {
    std::unique_lock lock(mutex_);
    // Whoever started the tool from a terminal learns why it has not ended.
    if (anyWindowShown_ && ::isatty(STDERR_FILENO)) {
        std::fputs("tandrel: the script has ended; waiting until its windows are closed\n", stderr);
        std::fflush(stderr);
    }
    // Returns at once when nothing is shown. Must not be called on the toolkit's thread, which has
    // to stay free to deliver the hide events that clear the flag.
    windowsHidden_.wait(lock, [this] { return !anyWindowShown_; });
}

}  // namespace tandrel
