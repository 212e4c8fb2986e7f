// Finding the files a "System.delete(" path names: "*" and "?" in the name part only.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "tandrel/value.h"

namespace tandrel {

/// Whether `name` matches `pattern`, in which "*" stands for any run of characters (also
/// none) and "?" for exactly one; every other character matches only itself (case-sensitive).
bool matchesNamePattern(std::u16string_view name, std::u16string_view pattern);

/// The ordinary files that `path` names: the part after the last "/" is the name pattern,
/// the part before it the directory, taken literally (the current directory when there is
/// no "/"). Hidden files (names beginning with "."), folders, links to folders, devices and
/// other special files do not count. The directory is listed, nothing else expands the
/// path. A directory that does not exist gives no files; one that cannot be listed is a
/// run-time failure.
std::vector<std::filesystem::path> findMatchingFiles(const Text& path);

}  // namespace tandrel
