// The one function the PostgreSQL plugin exports, looked up by name after the plugin is loaded.
#pragma once

#include "tandrel/database.h"

/// The name of the plugin's file, found next to the program or in the install's library
/// folder.
constexpr const char* kPostgresqlPluginFile = "tandrel-postgresql.so";
/// The name of the function that makes the PostgreSQL driver.
constexpr const char* kPostgresqlDriverFunction = "tandrel_postgresql_driver";

/// Gives a new PostgreSQL driver, which the caller owns.
extern "C" tandrel::DatabaseDriver* tandrel_postgresql_driver();
using PostgresqlDriverFunction = tandrel::DatabaseDriver* (*)();
