// The database drivers this build holds, for hosts that turn on the Database libraries.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "tandrel/database.h"

namespace tandrel {

/// What marks a connection text as SQLite's, whatever else it holds.
inline constexpr std::string_view kSqliteConnectionPrefix = "sqlite:";

/// Whether `connection` is an SQLite connection text: "sqlite:PATH", or a plain file path (no
/// "://", and no "=" unless a "/" comes before it).
bool isSqliteConnection(std::string_view connection);

/// Whether `connection` is a PostgreSQL connection text: a URI "postgresql://…" or
/// "postgres://…", or keyword=value pairs (a text with an "=" and no "/" before it, as a file
/// path has its "/" first) that is no URI of another kind and not marked as SQLite's.
bool isPostgresqlConnection(std::string_view connection);

/// The SQLite driver, through libsqlite3: a connection text `isSqliteConnection` takes;
/// "sqlite::memory:" opens a database that lives only as long as its connection. A missing
/// file is created, readable and writable by its owner only. It lives in the target
/// tandrel_sqlite_driver, which links libsqlite3, and in the plugin built from it.
std::unique_ptr<DatabaseDriver> sqliteDriver();

/// The PostgreSQL driver, through libpq: a connection text `isPostgresqlConnection` takes.
/// Parameters go to the server as texts whose types it infers from the statement. It lives in
/// the target tandrel_postgresql_driver, which links libpq, and in the plugin built from it.
std::unique_ptr<DatabaseDriver> postgresqlDriver();

/// A driver kept in a plugin of its own, so that a program loads its database's client library
/// only when a script opens such a database.
struct DriverPlugin {
    /// The driver's name, as `DatabaseDriver::name` gives it.
    std::string_view driverName;
    /// The plugin's file name, found next to the program or in the install's library folder.
    const char* file;
    /// Which connection texts the driver takes, known without loading the plugin.
    bool (*accepts)(std::string_view connection);
};

inline constexpr DriverPlugin kSqlitePlugin{"SQLite", "tandrel-sqlite.so", isSqliteConnection};
inline constexpr DriverPlugin kPostgresqlPlugin{"PostgreSQL", "tandrel-postgresql.so",
                                                isPostgresqlConnection};
/// Every driver plugin of this build, in the order their drivers are tried.
inline constexpr std::array<DriverPlugin, 2> kDriverPlugins{kPostgresqlPlugin, kSqlitePlugin};

/// Where a driver's plugin is; a `Failure` that says why when it cannot be found.
using PluginLocator = std::function<std::filesystem::path(const DriverPlugin& plugin)>;

/// The driver of the plugin `locate` finds, loaded when a database is first opened: a plugin
/// that is missing or cannot be loaded makes that opening a `Failure` that says so.
std::shared_ptr<DatabaseDriver> pluginDriver(const DriverPlugin& plugin, PluginLocator locate);

/// Every driver of this build, in the order to try them, each through its plugin.
DatabaseDrivers standardDatabaseDrivers(const PluginLocator& locate);

}  // namespace tandrel
