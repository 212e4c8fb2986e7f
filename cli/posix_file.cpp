// A temporary file of the tool's own, removed when it goes.
#include "posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tandrel/failure.h"

namespace tandrel::cli {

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
