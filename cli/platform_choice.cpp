// Choice of the platform backend from --ui or TANDREL_UI, or from what the session offers.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <utility>

#include "commands.h"
#include "companion_files.h"
#include "platform/gui/desktop_plugin.h"
#include "platform/headless_platform.h"
#include "platform/stdio_platform.h"
#include "platform/terminal_platform.h"

namespace tandrel::cli {
namespace {

// The desktop backend this process made, if any (there is at most one per process).
const Platform* theDesktop = nullptr;
// Why the desktop plugin could not be loaded, for backendProblem.
std::string desktopProblem;

bool displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

/// The desktop plugin's entry point, loading the plugin on first use; null when it is not
/// installed, cannot be loaded (for example without Qt on this machine) or is of another
/// version (its backend is one of the engine's C++ classes). The plugin stays loaded until the
/// process ends: the toolkit cannot be unloaded.
DesktopPlatformFunction desktopPlugin() {
    static DesktopPlatformFunction entry = [] {
        PluginEntry loaded = loadPluginEntry(kDesktopPluginFile, kDesktopPlatformFunction,
                                             "desktop backend", PluginVersion::ownOnly);
        desktopProblem = std::move(loaded.problem);
        return reinterpret_cast<DesktopPlatformFunction>(loaded.function);
    }();
    return entry;
}

std::unique_ptr<Platform> makeDesktop(bool verbose) {
    DesktopPlatformFunction entry = desktopPlugin();
    if (!entry) return nullptr;
    std::unique_ptr<Platform> desktop(entry(verbose));
    theDesktop = desktop.get();
    return desktop;
}

/// The desktop when a display is there and the desktop plugin loads; else standard input and
/// output when either is not a terminal (a pipe, a file, cron, CI); else the terminal.
std::unique_ptr<Platform> makeDefault(bool verbose) {
    if (displayAvailable() && desktopPlugin()) return makeDesktop(verbose);
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        return std::make_unique<StdioPlatform>();
    if (auto terminalPlatform = TerminalPlatform::open()) return terminalPlatform;
    return std::make_unique<StdioPlatform>();
}

}  // namespace

std::unique_ptr<Platform> makePlatform(const std::string& ui, bool verbose) {
    if (ui.empty()) return makeDefault(verbose);
    if (ui == "headless") return std::make_unique<HeadlessPlatform>();
    if (ui == "terminal") return TerminalPlatform::open();
    if (ui == "stdio") return std::make_unique<StdioPlatform>();
    if (ui == "gui") return makeDesktop(verbose);
    return nullptr;
}

std::string backendProblem(const std::string& ui) {
    if (ui == "terminal")
        return "the terminal backend needs a terminal (/dev/tty cannot be opened)";
    if (ui == "gui") return desktopProblem;
    if (ui == "client") return "the client backend answers boxes over serve only";
    return "unknown backend '" + ui + "' (choose gui, terminal, stdio or headless)";
}

std::unique_ptr<Platform> chosenPlatform(const Invocation& inv) {
    auto platform = makePlatform(inv.ui, inv.verbose);
    if (!platform) std::cerr << "tandrel: " << terminalSafe(backendProblem(inv.ui)) << "\n";
    return platform;
}

std::unique_ptr<Platform> batchPlatform(const Invocation& inv) {
    if (inv.uiGiven) return chosenPlatform(inv);
    return std::make_unique<HeadlessPlatform>(HeadlessPlatform::Log::fileElseNowhere);
}

bool isDesktop(const Platform& platform) { return &platform == theDesktop; }

}  // namespace tandrel::cli
