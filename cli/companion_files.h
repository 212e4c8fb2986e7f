// Where the tool finds the files that come with it, the stand-alone runner and the plugins, and
// how it loads a plugin.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin/plugin_loader.h"

namespace tandrel::cli {

/// The folders searched for a companion file, in order: the running program's own folder, the
/// install's library folder seen from it (bin/../lib/tandrel), and the library folder of the
/// prefix the tool was built for.
std::vector<std::filesystem::path> companionFolders();

/// The first `name` found in the companion folders that only a trusted owner (root, the user
/// running the program, or the program's owner) can change or replace: an ordinary file, in a
/// folder no one else may write unless it is sticky. Empty when no folder holds such a file.
std::optional<std::filesystem::path> companionFile(const std::string& name);

/// Why `name` cannot be had: "NAME was not found next to the program or in FOLDER", followed
/// for each file of that name passed over by "; FILE is passed over: users other than its
/// owner may change it".
std::string companionMissing(const std::string& name);

/// Loads the plugin `file` found in the companion folders, where a program looks for its
/// plugins (never the current folder or a folder an environment variable names), and looks
/// up its `function`; `what` names the plugin in the problem, which is "the WHAT is not
/// installed (...)" when no folder holds it or one of those of `loadPlugin`. With
/// `PluginVersion::ownOnly` only a plugin of this program's version is taken.
PluginEntry loadPluginEntry(const std::string& file, const char* function, const std::string& what,
                            PluginVersion version);

}  // namespace tandrel::cli
