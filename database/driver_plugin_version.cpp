// The version of Tandrel a driver plugin was built with, which the program that loads it checks.
#include "database/driver_plugin.h"

extern "C" const char* tandrel_database_driver_version() { return TANDREL_PLUGIN_VERSION; }
