// The entry point of the desktop plugin, which a program loads only when it shows the desktop.
#include "desktop_plugin.h"

#include "gui_platform.h"

extern "C" tandrel::Platform* tandrel_desktop_platform() { return new tandrel::GuiPlatform(); }
