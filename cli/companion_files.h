// Where the tool finds the files that come with it: the stand-alone runner and the plugins.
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

}  // namespace tandrel::cli
