// The loading of the desktop plugin: its backend is one of the engine's C++ classes, so only a
// plugin built by this program's version is taken.
#include "platform/gui/desktop_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "plugin/plugin_loader.h"

namespace tandrel {
namespace {

TEST(DesktopPluginTest, APluginOfAnotherVersionIsRefused) {
    const std::string needs =
        std::string("; this program needs the one of version ") + TANDREL_TEST_VERSION;
    const std::string otherVersion = TANDREL_TEST_OTHER_VERSION_DESKTOP;
    const std::string unversioned = TANDREL_TEST_UNVERSIONED_DESKTOP;
    const struct {
        std::filesystem::path file;
        PluginVersion version;
        std::string problem;  // empty: taken
    } cases[] = {
        {TANDREL_TEST_DESKTOP_PLUGIN, PluginVersion::ownOnly, ""},
        {otherVersion, PluginVersion::ownOnly,
         "the desktop backend " + otherVersion + " was built for another version of Tandrel (" +
             TANDREL_TEST_VERSION + ".1)" + needs},
        // One from before plugins named their version.
        {unversioned, PluginVersion::ownOnly,
         "the desktop backend " + unversioned + " was built for another version of Tandrel" +
             needs},
        // The check is the loader's: a plugin of a plain C interface may be of any version.
        {unversioned, PluginVersion::any, ""},
    };
    for (const auto& c : cases) {
        const PluginEntry entry =
            loadPlugin(c.file, kDesktopPlatformFunction, "desktop backend", c.version);
        EXPECT_EQ(entry.problem, c.problem) << c.file;
        EXPECT_EQ(entry.function != nullptr, c.problem.empty()) << c.file;
    }
}

}  // namespace
}  // namespace tandrel
