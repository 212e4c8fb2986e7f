// Drives one platform backend through a list of actions given as arguments, as the engine
// would, and writes what the boxes answered on standard output. Used by the backend tests.
//
//   platform_driver BACKEND ACTION...
//   actions: msgbox STYLE TEXT TITLE | input PROMPT TITLE | open N | close N | caption N TEXT
//            | print N TEXT | width N TWIPS | height N TWIPS | textbox N | wait
//            | press LETTER (desktop only: the next box, once the display shows it, is answered
//              by the key LETTER, for displays no outside tool can type into)
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "platform/headless_platform.h"
#include "platform/terminal_platform.h"
#ifdef TANDREL_HAVE_GUI
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/gui/gui_platform.h"
#endif

namespace {

using namespace tandrel;

std::unique_ptr<Platform> backend(const std::string& name) {
    if (name == "terminal") return TerminalPlatform::open();
    if (name == "headless") return std::make_unique<HeadlessPlatform>();
#ifdef TANDREL_HAVE_GUI
    if (name == "gui") return std::make_unique<GuiPlatform>();
#endif
    return nullptr;
}

#ifdef TANDREL_HAVE_GUI
/// How often the desktop is looked at for a box that has been shown, in milliseconds.
constexpr int kBoxPollMilliseconds = 50;

/// Types `letter` into the next modal box once the display has exposed it.
void pressWhenShown(Platform& platform, QChar letter) {
    auto* desktop = dynamic_cast<GuiPlatform*>(&platform);
    if (!desktop) return;
    desktop->runOnGuiThread([letter] {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, letter] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            timer->stop();
            timer->deleteLater();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(box, &press);
        });
        timer->start(kBoxPollMilliseconds);
    });
}
#else
void pressWhenShown(Platform&, char) {}
#endif

/// How many arguments each action takes after its name.
const std::map<std::string, int> kArity = {
    {"msgbox", 3}, {"input", 2},  {"open", 1},    {"close", 1}, {"caption", 2}, {"print", 2},
    {"width", 2},  {"height", 2}, {"textbox", 1}, {"wait", 0},  {"press", 1},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: platform_driver BACKEND ACTION...\n";
        return 2;
    }
    auto platform = backend(argv[1]);
    if (!platform) {
        std::cerr << "platform_driver: backend '" << argv[1] << "' is not available\n";
        return 2;
    }
    std::map<int, std::unique_ptr<ScriptWindow>> windows;
    auto window = [&](const char* number) -> ScriptWindow& {
        int n = std::atoi(number);
        auto& slot = windows[n];
        if (!slot) slot = platform->createWindow(n);
        return *slot;
    };
    try {
        for (int i = 2; i < argc;) {
            std::string action = argv[i];
            auto arity = kArity.find(action);
            if (arity == kArity.end() || i + arity->second >= argc) {
                std::cerr << "platform_driver: bad action '" << action << "'\n";
                return 2;
            }
            char** a = argv + i + 1;
            if (action == "msgbox") {
                int code = platform->messageBox(fromUtf8(a[1]), fromUtf8(a[2]), std::atoi(a[0]));
                std::cout << "msgbox " << code << std::endl;
            } else if (action == "input") {
                std::cout << "input \""
                          << toUtf8(platform->inputBox(fromUtf8(a[0]), fromUtf8(a[1]))) << "\""
                          << std::endl;
            } else if (action == "open") {
                window(a[0]).show();
            } else if (action == "close") {
                window(a[0]).hide();
            } else if (action == "caption") {
                window(a[0]).setCaption(fromUtf8(a[1]));
            } else if (action == "print") {
                window(a[0]).printLine(fromUtf8(a[1]));
            } else if (action == "width") {
                window(a[0]).setWidth(std::atof(a[1]));
            } else if (action == "height") {
                window(a[0]).setHeight(std::atof(a[1]));
            } else if (action == "press") {
                pressWhenShown(*platform, a[0][0]);
            } else if (action == "textbox") {
                window(a[0]).addTextBox(u"Text1", 20, 20);
            } else {
                platform->waitForWindows();
            }
            i += 1 + arity->second;
        }
    } catch (const std::exception& e) {
        std::cerr << "platform_driver: " << e.what() << "\n";
        return 3;
    }
    return 0;
}
