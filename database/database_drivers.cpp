// The list of the drivers this build holds.
#include "database/drivers.h"

namespace tandrel {

DatabaseDrivers standardDatabaseDrivers(const PluginLocator& locatePostgresql) {
    return {postgresqlPluginDriver(locatePostgresql), sqliteDriver()};
}

}  // namespace tandrel
