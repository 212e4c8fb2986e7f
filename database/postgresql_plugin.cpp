// The entry point of the PostgreSQL plugin, which a program loads only when it opens a
// PostgreSQL database.
#include "database/driver_plugin.h"
#include "database/drivers.h"

extern "C" tandrel::DatabaseDriver* tandrel_database_driver() {
    return tandrel::postgresqlDriver().release();
}
