// Small helpers over POSIX file descriptors.
#pragma once

#include <string>
#include <string_view>

namespace tandrel::cli {

/// Writes all of `bytes` to `fd`, going on after interrupted or partial writes; false on an
/// error (errno tells which).
bool writeAll(int fd, std::string_view bytes);

/// An empty file with a unique name ending in `suffix` in the system's temporary directory,
/// removed when the object goes. A Failure when it cannot be created.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace tandrel::cli
