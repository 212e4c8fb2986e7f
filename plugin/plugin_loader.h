// Loading a plugin, a shared object the tools open when they first need it, and the version
// each plugin of the engine's C++ types names so that a program takes only one of its own.
#pragma once

#include <filesystem>
#include <string>

/// The name of the function that gives the version of Tandrel a plugin was built with.
constexpr const char* kPluginVersionFunction = "tandrel_plugin_version";

/// The version of Tandrel the plugin was built with, exported by each plugin whose interface
/// is made of the engine's C++ types (classes, their virtual tables, standard strings,
/// exceptions): their layout may change from one version to the next.
extern "C" const char* tandrel_plugin_version();
using PluginVersionFunction = const char* (*)();

namespace tandrel {

/// Which plugins the loader takes: any, for a plugin of a plain C interface, or only one that
/// names the version of Tandrel this program was built with.
enum class PluginVersion { any, ownOnly };

/// A plugin's entry point, or why it cannot be had.
struct PluginEntry {
    /// The function, null when the plugin cannot be had.
    void* function = nullptr;
    /// Why it cannot: "the WHAT cannot be loaded: REASON", "the WHAT FILE is damaged" or "the
    /// WHAT FILE was built for another version of Tandrel (VERSION); this program needs the one
    /// of version VERSION" (without " (VERSION)" when the plugin names none); empty when
    /// `function` is there.
    std::string problem;
};

/// Loads the plugin `file` and looks up its `function`; `what` names the plugin in the problem.
/// A plugin that is refused is unloaded again; one taken stays loaded until the process ends.
PluginEntry loadPlugin(const std::filesystem::path& file, const char* function,
                       const std::string& what, PluginVersion version);

}  // namespace tandrel
