// The entry point of the SQLite plugin, which a program loads only when it opens an SQLite
// database.
#include "database/driver_plugin.h"
#include "database/drivers.h"

extern "C" tandrel::DatabaseDriver* tandrel_database_driver() {
    return tandrel::sqliteDriver().release();
}
