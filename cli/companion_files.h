// Where the tool finds the files that come with it, the stand-alone runner and the plugins, and
// how it loads a plugin.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tandrel::cli {

/// The folders searched for a companion file, in order: the running program's own folder, the
/// install's library folder seen from it (bin/../lib/tandrel), and the library folder of the
/// prefix the tool was built for.
std::vector<std::filesystem::path> companionFolders();

/// The first `name` found in the companion folders; empty when none holds it.
std::optional<std::filesystem::path> companionFile(const std::string& name);

/// Why `name` cannot be had: "NAME was not found next to the program or in FOLDER".
std::string companionMissing(const std::string& name);

/// The entry point of a plugin among the companion files, or why there is none.
struct PluginEntry {
    /// The function, null when the plugin cannot be had.
    void* function = nullptr;
    /// Why it cannot: "the WHAT is not installed (...)", "the WHAT cannot be loaded: REASON" or
    /// "the WHAT FILE is damaged"; empty when `function` is there.
    std::string problem;
};

/// Loads the plugin `file` found in the companion folders, where a program looks for its
/// plugins (never the current folder or a folder an environment variable names), and looks
/// up its `function`; `what` names the plugin in the problem. The plugin stays loaded until
/// the process ends.
PluginEntry loadPluginEntry(const std::string& file, const char* function, const std::string& what);

}  // namespace tandrel::cli
