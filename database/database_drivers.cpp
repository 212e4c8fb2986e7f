// The list of the drivers this build holds.
#include "database/drivers.h"

namespace tandrel {

DatabaseDrivers standardDatabaseDrivers(const PluginLocator& locate) {
    DatabaseDrivers drivers;
    for (const DriverPlugin& plugin : kDriverPlugins)
        drivers.push_back(pluginDriver(plugin, locate));
    return drivers;
}

}  // namespace tandrel
