// Choice of the platform backend from --ui or TANDREL_UI, or from what the session offers.
#include <cstdlib>
#include <iostream>

#include "commands.h"
#include "headless_platform.h"
#include "terminal_platform.h"
#ifdef TANDREL_HAVE_GUI
#include "gui/gui_platform.h"
#endif

namespace tandrel::cli {
namespace {

#ifdef TANDREL_HAVE_GUI
bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
#endif

std::unique_ptr<Platform> makeDesktop() {
#ifdef TANDREL_HAVE_GUI
    return std::make_unique<GuiPlatform>();
#else
    return nullptr;
#endif
}

/// The desktop when a display is there and the backend was built, else the terminal when
/// the process has one, else headless.
std::unique_ptr<Platform> makeDefault() {
#ifdef TANDREL_HAVE_GUI
    if (displayAvailable()) return makeDesktop();
#endif
    if (auto terminalPlatform = TerminalPlatform::open()) return terminalPlatform;
    return std::make_unique<HeadlessPlatform>();
}

}  // namespace

std::unique_ptr<Platform> makePlatform(const std::string& ui) {
    if (ui.empty()) return makeDefault();
    if (ui == "headless") return std::make_unique<HeadlessPlatform>();
    if (ui == "terminal") return TerminalPlatform::open();
    if (ui == "gui") return makeDesktop();
    return nullptr;
}

std::string backendProblem(const std::string& ui) {
    if (ui == "terminal")
        return "the terminal backend needs a terminal (/dev/tty cannot be opened)";
    if (ui == "gui") return "the desktop backend was not built (Qt 6 Widgets was not found)";
    return "unknown backend '" + ui + "' (choose gui, terminal or headless)";
}

std::unique_ptr<Platform> chosenPlatform(const Invocation& inv) {
    auto platform = makePlatform(inv.ui);
    if (!platform) std::cerr << "tandrel: " << backendProblem(inv.ui) << "\n";
    return platform;
}

std::unique_ptr<Platform> batchPlatform(const Invocation& inv) {
    if (inv.uiGiven) return chosenPlatform(inv);
    return std::make_unique<HeadlessPlatform>(HeadlessPlatform::UnsetLog::discarded);
}

bool isDesktop([[maybe_unused]] const Platform& platform) {
#ifdef TANDREL_HAVE_GUI
    return dynamic_cast<const GuiPlatform*>(&platform) != nullptr;
#else
    return false;
#endif
}

}  // namespace tandrel::cli
