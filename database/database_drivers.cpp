// The list of the drivers this build holds.
#include "database/drivers.h"

namespace tandrel {

DatabaseDrivers standardDatabaseDrivers() { return {postgresqlDriver(), sqliteDriver()}; }

}  // namespace tandrel
