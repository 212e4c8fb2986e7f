// The function each driver plugin exports, beside its version, looked up by name once the
// plugin is loaded.
#pragma once

#include "tandrel/database.h"

/// The name of the function that makes the plugin's driver.
constexpr const char* kDriverPluginFunction = "tandrel_database_driver";

/// Gives a new driver of the plugin's database, which the caller owns.
extern "C" tandrel::DatabaseDriver* tandrel_database_driver();
using DriverPluginFunction = tandrel::DatabaseDriver* (*)();
