// The GUI thread: application object, event loop, and blocking hand-over of work.
#include "platform/gui/gui_thread.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>

namespace tandrel {
namespace {

/// The exit status of a process whose display cannot be opened: the backend it asked for
/// cannot be used, a usage error.
constexpr int kExitNoDisplay = 2;
/// The exit status of a process whose toolkit fails once the desktop is up (the tool's
/// run-time failure status).
constexpr int kExitToolkitFailure = 3;

QtMessageHandler defaultHandler = nullptr;
/// While the application object is being made, the toolkit's messages are held back: when the
/// display cannot be opened they explain why only to whoever asked for them (--verbose).
bool starting = true;
bool toolkitTextWanted = false;
QStringList heldText;

/// The variable's value in quotes, or "unset".
std::string describeVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string("\"") + value + "\"" : std::string("unset");
}

void reportNoDisplay(const QString& fatalText) {
    std::fprintf(stderr,
                 "tandrel: no display can be opened for --ui gui (DISPLAY is %s, WAYLAND_DISPLAY "
                 "is %s); choose --ui terminal or --ui stdio\n",
                 describeVariable("DISPLAY").c_str(), describeVariable("WAYLAND_DISPLAY").c_str());
    if (toolkitTextWanted) {
        heldText.append(fatalText);
        for (const QString& text : heldText)
            std::fprintf(stderr, "tandrel: desktop: %s\n", text.toLocal8Bit().constData());
    }
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);
}

/// The toolkit ends the process on a fatal error (above all a display it cannot open); this
/// says why in the tool's own words and ends it with a status instead of a crash.
void reportToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && starting) reportNoDisplay(text);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "tandrel: desktop: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(kExitToolkitFailure);
    }
    if (starting) {
        heldText.append(text);
        return;
    }
    if (defaultHandler) defaultHandler(type, context, text);
}

}  // namespace

GuiThread::GuiThread(bool toolkitText) {
    toolkitTextWanted = toolkitText;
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
    starting = false;
    // What the toolkit said while starting up is not the sign of a failure: it goes where the
    // toolkit's messages always go.
    for (const QString& text : std::exchange(heldText, {}))
        if (defaultHandler) defaultHandler(QtWarningMsg, QMessageLogContext(), text);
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
