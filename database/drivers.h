// The database drivers this build holds, for hosts that turn on the Database libraries.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "tandrel/database.h"

namespace tandrel {

/// The SQLite driver: a connection text "sqlite:PATH" or a plain file path; "sqlite::memory:"
/// opens a database that lives only as long as its connection. A missing file is created,
/// readable and writable by its owner only.
std::shared_ptr<DatabaseDriver> sqliteDriver();

/// Whether `connection` is a PostgreSQL connection text: a URI "postgresql://…" or
/// "postgres://…", or keyword=value pairs (a text with an "=" and no "/" before it, as a file
/// path has its "/" first) that is no URI of another kind and not marked as SQLite's.
bool isPostgresqlConnection(std::string_view connection);

/// The PostgreSQL driver, through libpq: a connection text `isPostgresqlConnection` takes.
/// Parameters go to the server as texts whose types it infers from the statement. It lives in
/// the target tandrel_postgresql_driver, which links libpq, and in the plugin built from it.
std::unique_ptr<DatabaseDriver> postgresqlDriver();

/// Where the PostgreSQL plugin is; a `Failure` that says why when it cannot be found.
using PluginLocator = std::function<std::filesystem::path()>;

/// The PostgreSQL driver of the plugin `locate` finds, loaded when a database is first opened:
/// a plugin that is missing or cannot be loaded makes that opening a `Failure` that says so.
std::shared_ptr<DatabaseDriver> postgresqlPluginDriver(PluginLocator locate);

/// Every driver of this build, in the order to try them, PostgreSQL's through its plugin.
DatabaseDrivers standardDatabaseDrivers(const PluginLocator& locatePostgresql);

}  // namespace tandrel
