// The temporary file that holds an appended script while it runs.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tandrel::cli {

/// A file with a unique, unpredictable name, created exclusively with owner-only permissions,
/// holding a script followed by CR LF. It is removed when the object goes, and also when the
/// process is ended meanwhile by a signal whose default action ends it (any but SIGKILL,
/// which cannot be caught). One exists at a time.
class ScriptTempFile {
public:
    /// Creates the file in the first of `directories` where that succeeds and writes
    /// `script` and CR LF into it. A Failure when no directory takes it.
    ScriptTempFile(const std::vector<std::filesystem::path>& directories, std::string_view script);
    ~ScriptTempFile();
    ScriptTempFile(const ScriptTempFile&) = delete;
    ScriptTempFile& operator=(const ScriptTempFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Where a running script's temporary file goes, in order of preference: the application
/// directory, then $XDG_RUNTIME_DIR when set, then the system's temporary directory.
std::vector<std::filesystem::path> scriptTempDirectories(
    const std::filesystem::path& applicationDir);

}  // namespace tandrel::cli
