// The drivers as the tools hold them: the connection-text rules, and each driver's plugin
// loaded when a database of its kind is first opened.
#include <mutex>
#include <string>
#include <utility>

#include "database/driver_plugin.h"
#include "database/drivers.h"
#include "plugin/plugin_loader.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

constexpr std::string_view kPostgresqlUriPrefixes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kUriMark = "://";

/// Whether the text before the first "=" holds a "/": a file path has its "/" first, while
/// keyword=value pairs have none before their first "=".
bool slashBeforeEquals(std::string_view connection, std::size_t equals) {
    return connection.substr(0, equals).find('/') != std::string_view::npos;
}

/// The driver of the plugin `locate` finds, loaded on first use. The plugin stays loaded until
/// the process ends.
class PluginDriver : public DatabaseDriver {
public:
    PluginDriver(const DriverPlugin& plugin, PluginLocator locate)
        : plugin_(plugin), locate_(std::move(locate)) {}
    std::string_view name() const override { return plugin_.driverName; }
    bool accepts(std::string_view connection) const override { return plugin_.accepts(connection); }
    std::unique_ptr<DatabaseConnection> open(std::string_view connection,
                                             const DatabaseWaits& waits) override {
        return loaded().open(connection, waits);
    }

private:
    DatabaseDriver& loaded() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (driver_) return *driver_;
        // A driver shares the engine's C++ types: only a plugin of this program's version.
        const PluginEntry entry =
            loadPlugin(locate_(plugin_), kDriverPluginFunction,
                       std::string(plugin_.driverName) + " driver", PluginVersion::ownOnly);
        if (!entry.function) throw Failure(entry.problem);
        driver_.reset(reinterpret_cast<DriverPluginFunction>(entry.function)());
        return *driver_;
    }

    const DriverPlugin plugin_;
    PluginLocator locate_;
    std::mutex mutex_;
    std::unique_ptr<DatabaseDriver> driver_;
};

}  // namespace

bool isSqliteConnection(std::string_view connection) {
    if (connection.starts_with(kSqliteConnectionPrefix)) return true;
    if (connection.find(kUriMark) != std::string_view::npos) return false;
    const std::size_t equals = connection.find('=');
    return equals == std::string_view::npos || slashBeforeEquals(connection, equals);
}

bool isPostgresqlConnection(std::string_view connection) {
    for (std::string_view prefix : kPostgresqlUriPrefixes)
        if (connection.starts_with(prefix)) return true;
    if (connection.starts_with(kSqliteConnectionPrefix) ||
        connection.find(kUriMark) != std::string_view::npos)
        return false;
    const std::size_t equals = connection.find('=');
    return equals != std::string_view::npos && !slashBeforeEquals(connection, equals);
}

std::shared_ptr<DatabaseDriver> pluginDriver(const DriverPlugin& plugin, PluginLocator locate) {
    return std::make_shared<PluginDriver>(plugin, std::move(locate));
}

}  // namespace tandrel
