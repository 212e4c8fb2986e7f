// The function the desktop plugin exports, beside its version, looked up by name after the
// plugin is loaded.
#pragma once

#include "tandrel/platform.h"

/// The name of the plugin's file, found next to the program or in the install's library
/// folder.
constexpr const char* kDesktopPluginFile = "tandrel-desktop.so";
/// The name of the function that makes the desktop backend.
constexpr const char* kDesktopPlatformFunction = "tandrel_desktop_platform";

/// Starts the toolkit and gives a new desktop backend, which the caller owns; the process ends
/// with status 2 and a message when the display cannot be opened, the toolkit's own text after
/// it when `toolkitText` (as GuiPlatform does).
extern "C" tandrel::Platform* tandrel_desktop_platform(bool toolkitText);
using DesktopPlatformFunction = tandrel::Platform* (*)(bool);
