// The PostgreSQL driver as the tools hold it: the connection-text rule, and the plugin loaded
// when a database is first opened.
#include <dlfcn.h>

#include <mutex>
#include <utility>

#include "database/drivers.h"
#include "database/postgresql_plugin.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

// Tells from the text alone whether a connection is PostgreSQL's, and puts off loading the
// driver's shared library until the first open. `accepts` applies just the text rule, so asking it
// loads nothing. `open` goes through `loaded`, which makes the real driver once and keeps it under
// a mutex, then hands the call on to it.
constexpr std::string_view kUriPrefixes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kSqlitePrefix = "sqlite:";

/// The driver of the plugin `locate` finds, loaded on first use. The plugin stays loaded until
/// the process ends.
class PostgresqlPluginDriver : public DatabaseDriver {
public:
    explicit PostgresqlPluginDriver(PluginLocator locate) : locate_(std::move(locate)) {}
    std::string_view name() const override { return "PostgreSQL"; }
    bool accepts(std::string_view connection) const override {
        return isPostgresqlConnection(connection);
    }
    std::unique_ptr<DatabaseConnection> open(std::string_view connection,
                                             const DatabaseWaits& waits) override {
        return loaded().open(connection, waits);
    }

private:
    DatabaseDriver& loaded() {
        // Held through the whole load, so that threads opening at once share one driver. A throw
        // below leaves `driver_` empty, and the next open tries again.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (driver_) return *driver_;
        const std::filesystem::path file = locate_();
        // RTLD_NOW makes an unresolved function fail here, where it can be reported, rather than
        // at a later call into the plugin.
        void* plugin = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin)
            throw Failure(std::string("the PostgreSQL driver cannot be loaded: ") + ::dlerror());
        auto function =
            reinterpret_cast<PostgresqlDriverFunction>(::dlsym(plugin, kPostgresqlDriverFunction));
        if (!function) throw Failure("the PostgreSQL driver " + file.string() + " is damaged");
        driver_.reset(function());
        return *driver_;
    }

    PluginLocator locate_;
    std::mutex mutex_;
    std::unique_ptr<DatabaseDriver> driver_;
};

}  // namespace

bool isPostgresqlConnection(std::string_view connection) {
    for (std::string_view prefix : kUriPrefixes)
        if (connection.starts_with(prefix)) return true;
    if (connection.starts_with(kSqlitePrefix) || connection.find("://") != std::string_view::npos)
        return false;
    std::size_t equals = connection.find('=');
    // "host=/tmp dbname=x" passes, as its "/" comes after the first "="; "/data/a=b.db" does not,
    // nor does an empty text.
    return equals != std::string_view::npos &&
           connection.substr(0, equals).find('/') == std::string_view::npos;
}

std::shared_ptr<DatabaseDriver> postgresqlPluginDriver(PluginLocator locate) {
    return std::make_shared<PostgresqlPluginDriver>(std::move(locate));
}

}  // namespace tandrel
