// The database drivers this build holds, for hosts that turn on the Database libraries.
#pragma once

#include <memory>

#include "tandrel/database.h"

namespace tandrel {

/// The SQLite driver: a connection text "sqlite:PATH" or a plain file path; "sqlite::memory:"
/// opens a database that lives only as long as its connection. A missing file is created,
/// readable and writable by its owner only.
std::shared_ptr<DatabaseDriver> sqliteDriver();

/// The PostgreSQL driver, through libpq: a connection text "postgresql://…", "postgres://…"
/// or libpq's keyword=value pairs ("host=/run/postgresql dbname=shop user=ana"). Parameters go
/// to the server as texts whose types it infers from the statement.
std::shared_ptr<DatabaseDriver> postgresqlDriver();

/// Every driver of this build, in the order to try them.
DatabaseDrivers standardDatabaseDrivers();

}  // namespace tandrel
