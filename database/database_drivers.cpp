// The list of the drivers this build holds.
#include "database/drivers.h"

namespace tandrel {

DatabaseDrivers standardDatabaseDrivers(const PluginLocator& locate) {
    return {pluginDriver(kPostgresqlPlugin, locate), pluginDriver(kSqlitePlugin, locate)};
}

}  // namespace tandrel
