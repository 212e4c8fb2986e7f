// The drivers' plugins: each loaded when a database of its kind is first opened, or a failure
// that says why it cannot be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/drivers.h"
#include "failure_of.h"
#include "scratch_folder.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using testing::failureOf;

// Checks how driver plugins are found, loaded and refused, going through the same calls a program
// would use. Each test hands a locator, a callback that turns a DriverPlugin into a file path, to
// pluginDriver or standardDatabaseDrivers, then opens a database and looks at the outcome. The
// locator runs at opening and not at construction, so a bad path or a locator that throws shows up
// as a failure of open. The text of that failure tells which stage was reached: locating, loading,
// the version check or the database itself.
TEST(DriverPluginTest, EachPluginIsLoadedWhenADatabaseIsFirstOpened) {
    // Each driver of a plugin opens a database it cannot have: the plugin's own failure, or why
    // the plugin cannot be had; a second opening gives the same.
    const testing::ScratchFolder scratch("driver-plugin");
    // This file exists but holds plain text, so the loader itself has to reject it; missing.so
    // below is never created and fails because there is nothing to load.
    const std::filesystem::path notAPlugin = scratch.path / "not-a-plugin.so";
    { std::ofstream(notAPlugin) << "not a shared object\n"; }
    // The folder "missing" is never made, so SQLite cannot create book.db in it. That gives a
    // failure from inside a plugin that did load.
    const std::string missingFolder = (scratch.path / "missing" / "book.db").string();
    const struct {
        const DriverPlugin& plugin;
        std::filesystem::path file;
        std::string connection;
        // Only the start is compared, because the rest of the text comes from libpq or the
        // system's loader and can differ between machines.
        std::string failureStart;
    } plugins[] = {
        {kPostgresqlPlugin, TANDREL_TEST_POSTGRESQL_PLUGIN, "host=/nonexistent-folder dbname=shop",
         "PostgreSQL: cannot connect: connection to server on socket "
         "\"/nonexistent-folder/.s.PGSQL.5432\" failed"},
        {kSqlitePlugin, TANDREL_TEST_SQLITE_PLUGIN, "sqlite:" + missingFolder,
         "the database file " + missingFolder + " cannot be created: No such file or directory"},
    };
    for (const auto& p : plugins) {
        const std::string name(p.plugin.driverName);
        const struct {
            // The locators capture p, name and notAPlugin by reference, so the table is built
            // inside the loop and used up before p moves on.
            PluginLocator locate;
            std::string failureStart;
        } cases[] = {
            {[&](const DriverPlugin&) { return p.file; }, p.failureStart},
            {[&](const DriverPlugin&) -> std::filesystem::path {
                 // A failure thrown by the locator must come out of open with its own text,
                 // without a "cannot be loaded" wrapped around it.
                 throw Failure("the " + name + " driver is not installed");
             },
             "the " + name + " driver is not installed"},
            {[&](const DriverPlugin&) { return notAPlugin; },
             "the " + name + " driver cannot be loaded: " + notAPlugin.string()},
            {[&](const DriverPlugin&) { return scratch.path / "missing.so"; },
             "the " + name + " driver cannot be loaded: "},
        };
        const DatabaseWaits waits;
        for (const auto& c : cases) {
            const std::shared_ptr<DatabaseDriver> driver = pluginDriver(p.plugin, c.locate);
            // The name and the accepted texts are known without the plugin: these two checks hold
            // even for the cases whose plugin can never be loaded.
            EXPECT_EQ(driver->name(), name);
            EXPECT_TRUE(driver->accepts(p.connection)) << p.connection;
            for (int attempt = 0; attempt < 2; ++attempt)
                EXPECT_TRUE(failureOf([&] {
                                driver->open(p.connection, waits);
                            }).starts_with(c.failureStart))
                    << c.failureStart;
        }
    }
}

TEST(DriverPluginTest, APluginOfAnotherVersionIsRefused) {
    // A driver shares the engine's C++ types, so a plugin built for another version is never
    // used: the opening fails, as often as it is tried, and names both versions.
    const std::string needs =
        std::string("; this program needs the one of version ") + TANDREL_TEST_VERSION;
    const struct {
        std::filesystem::path file;
        // The whole text is compared. The first plugin reports a version, the program's own with
        // ".1" added, and it is shown in brackets; the second reports none, so the brackets are
        // left out.
        std::string failure;
    } cases[] = {
        {TANDREL_TEST_OTHER_VERSION_PLUGIN,
         std::string("the SQLite driver ") + TANDREL_TEST_OTHER_VERSION_PLUGIN +
             " was built for another version of Tandrel (" + TANDREL_TEST_VERSION + ".1)" + needs},
        {TANDREL_TEST_UNVERSIONED_PLUGIN, std::string("the SQLite driver ") +
                                              TANDREL_TEST_UNVERSIONED_PLUGIN +
                                              " was built for another version of Tandrel" + needs},
    };
    const DatabaseWaits waits;
    for (const auto& c : cases) {
        const std::shared_ptr<DatabaseDriver> driver =
            pluginDriver(kSqlitePlugin, [&](const DriverPlugin&) { return c.file; });
        // An in-memory database needs no file or folder, so the version check is the one thing
        // that can fail here.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(failureOf([&] { driver->open("sqlite::memory:", waits); }), c.failure);
    }
}

TEST(DriverPluginTest, TheLocatorIsAskedForThePluginOfTheDriverOpened) {
    std::vector<std::string> asked;
    const DatabaseDrivers drivers = standardDatabaseDrivers([&](const DriverPlugin& plugin) {
        asked.emplace_back(plugin.file);
        // Going through string_view compares the characters of the file names rather than the
        // addresses of two strings.
        return std::filesystem::path(std::string_view(plugin.file) == kSqlitePlugin.file
                                         ? TANDREL_TEST_SQLITE_PLUGIN
                                         : TANDREL_TEST_POSTGRESQL_PLUGIN);
    });
    // Building the list of drivers must not look for a plugin yet.
    EXPECT_TRUE(asked.empty());
    const DatabaseWaits waits;
    for (const auto& driver : drivers) {
        if (!driver->accepts("sqlite::memory:")) continue;
        const auto connection = driver->open("sqlite::memory:", waits);
        auto rows = connection->query("select 6 * 7", {});
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->field(0).integer, 42);
        // A second opening reuses the loaded plugin. Were the locator asked again, `asked` would
        // hold two entries at the end.
        driver->open("sqlite::memory:", waits);
    }
    // One entry also shows that the PostgreSQL plugin was not looked for, although accepts was
    // called on its driver too.
    EXPECT_EQ(asked, std::vector<std::string>{"tandrel-sqlite.so"});
}

}  // namespace
}  // namespace tandrel
