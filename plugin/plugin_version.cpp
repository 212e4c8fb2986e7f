// The version of Tandrel a plugin was built with, which the program that loads it checks.
#include "plugin/plugin_loader.h"

extern "C" const char* tandrel_plugin_version() { return TANDREL_PLUGIN_VERSION; }
