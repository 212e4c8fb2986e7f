// The two functions each driver plugin exports, looked up by name once the plugin is loaded.
#pragma once

#include "tandrel/database.h"

/// The name of the function that makes the plugin's driver.
constexpr const char* kDriverPluginFunction = "tandrel_database_driver";

/// Gives a new driver of the plugin's database, which the caller owns.
extern "C" tandrel::DatabaseDriver* tandrel_database_driver();
using DriverPluginFunction = tandrel::DatabaseDriver* (*)();

/// The name of the function that gives the version of Tandrel the plugin was built with.
constexpr const char* kDriverPluginVersionFunction = "tandrel_database_driver_version";

/// The version of Tandrel the plugin was built with. A driver shares the engine's C++ types,
/// whose layout may change from one version to the next, so a program takes only a plugin of
/// its own version.
extern "C" const char* tandrel_database_driver_version();
using DriverPluginVersionFunction = const char* (*)();
