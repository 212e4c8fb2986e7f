// Small helpers over POSIX file descriptors.
#include "posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tandrel/failure.h"

namespace tandrel::cli {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

TemporaryFile::TemporaryFile(std::string_view suffix) {
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
    if (ec) directory = "/tmp";
    name_ = (directory / "tandrel-XXXXXX").string();
    name_ += suffix;
    int fd = mkostemps(name_.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot create a temporary file in " + directory.string() + ": " +
                      std::strerror(errno));
    ::close(fd);
}

TemporaryFile::~TemporaryFile() { ::unlink(name_.c_str()); }

}  // namespace tandrel::cli
