// The thread that runs the desktop's event loop, and the way other threads hand it work.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QApplication;

namespace tandrel {

/// Owns the application object and its event loop on a thread of their own, so windows and
/// boxes stay responsive whatever the engine's thread does (a long script, a blocking read of
/// standard input). Every widget lives on this thread; other threads reach them only through
/// run(). One per process: the toolkit allows a single application object.
class GuiThread {
public:
    /// Starts the thread and waits until the application object exists. When the display
    /// cannot be opened the process ends with status 2 and one line on standard error naming
    /// DISPLAY and WAYLAND_DISPLAY, followed by the toolkit's own text when `toolkitText`.
    explicit GuiThread(bool toolkitText = false);
    /// Stops the event loop and joins the thread.
    ~GuiThread();
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    /// Runs `task` on the GUI thread and waits for it; rethrows what it throws. Called on the
    /// GUI thread itself, runs it at once.
    void run(const std::function<void()>& task);

private:
    void loop();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable started_;
    QApplication* app_ = nullptr;
};

}  // namespace tandrel
