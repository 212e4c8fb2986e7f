// The entry point of the desktop plugin, which a program loads only when it shows the desktop.
#include "platform/gui/desktop_plugin.h"

#include "platform/gui/gui_platform.h"

extern "C" tandrel::Platform* tandrel_desktop_platform(bool toolkitText) {
    return new tandrel::GuiPlatform(toolkitText);
}
