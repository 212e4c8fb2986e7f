// The GUI thread: application object, event loop, and blocking hand-over of work.
#include "platform/gui/gui_thread.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace tandrel {
namespace {

/// The exit status of a process whose desktop cannot be started (the tool's run-time
/// failure status).
constexpr int kExitNoDesktop = 3;

QtMessageHandler defaultHandler = nullptr;

/// The toolkit ends the process on a fatal error (above all a display it cannot open); this
/// says why in the tool's own words and ends it with the failure status instead of a crash.
void reportToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (defaultHandler) defaultHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "tandrel: desktop: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(kExitNoDesktop);
}

}  // namespace

GuiThread::GuiThread() {
    thread_ = std::thread([this] { loop(); });
    std::unique_lock lock(mutex_);
    started_.wait(lock, [this] { return app_ != nullptr; });
}

GuiThread::~GuiThread() {
    QMetaObject::invokeMethod(
        app_, [] { QApplication::quit(); }, Qt::QueuedConnection);
    thread_.join();
}

void GuiThread::loop() {
    static int argc = 1;
    static char name[] = "tandrel";
    static char* argv[] = {name, nullptr};
    defaultHandler = qInstallMessageHandler(reportToolkitMessage);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    {
        std::lock_guard lock(mutex_);
        app_ = &app;
    }
    started_.notify_all();
    QApplication::exec();
}

void GuiThread::run(const std::function<void()>& task) {
    if (std::this_thread::get_id() == thread_.get_id()) {
        task();
        return;
    }
    std::promise<void> done;
    QMetaObject::invokeMethod(
        app_,
        [&] {
            try {
                task();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    done.get_future().get();
}

}  // namespace tandrel
