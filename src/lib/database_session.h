// The Database and Recordset libraries' state in an engine: the switch, the drivers, the open
// database and its recordset.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "tandrel/database.h"
#include "tandrel/engine.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// One engine's databases: at most one open database and one recordset on it, since the
/// language gives these libraries no instances a script could name (their aliases carry no
/// window number).
struct DatabaseSession {
    DatabaseLibraries options;
    /// The settings file's switch, read at the first call that asks.
    std::optional<bool> onInSettings;
    DatabaseWaits waits;
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<DatabaseRows> rows;
    /// Whether the recordset is on a row (false before the first and past the last).
    bool onRow = false;
    /// The description of the latest failed call; empty when the latest call succeeded.
    Text lastError;
    /// The rows the latest statement of `Database.execute(` changed.
    std::int64_t rowsChanged = 0;
};

/// Whether the Database and Recordset libraries serve their calls: turned on by the host, or
/// by the setting Database=on in section Libraries of the settings in an engine that the host
/// gave drivers.
bool databaseLibrariesOn(EngineState& state);

/// Closes the recordset and the database, rolling back a transaction left open; for the end
/// of a run, which leaves no database open behind it.
void closeDatabase(EngineState& state);

}  // namespace tandrel
