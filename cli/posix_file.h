// A temporary file and a temporary folder of the tool's own, removed when they go.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tandrel::cli {

struct PendingFile;

/// An empty file with a unique name ending in `suffix` in the system's temporary directory,
/// that only its owner may read or write (0600), removed when the object goes and also when a
/// signal whose default action ends the process arrives meanwhile (any but SIGKILL, which
/// cannot be caught). A Failure when it cannot be created.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
    PendingFile* pending_ = nullptr;  // where a signal handler finds the name
};

/// A folder only its owner can enter, with a unique name that begins with `prefix`, in the
/// system's temporary directory; removed with its contents when the object goes. A Failure
/// when it cannot be created.
class PrivateFolder {
public:
    explicit PrivateFolder(std::string_view prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tandrel::cli
