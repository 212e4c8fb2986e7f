// A temporary file and a temporary folder of the tool's own, removed when they go.
#include "posix_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tandrel/failure.h"

namespace tandrel::cli {

namespace {

std::filesystem::path temporaryDirectory() {
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : directory;
}

}  // namespace

TemporaryFile::TemporaryFile(std::string_view suffix) {
    std::filesystem::path directory = temporaryDirectory();
    name_ = (directory / "tandrel-XXXXXX").string();
    name_ += suffix;
    int fd = mkostemps(name_.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot create a temporary file in " + directory.string() + ": " +
                      std::strerror(errno));
    ::close(fd);
}

TemporaryFile::~TemporaryFile() { ::unlink(name_.c_str()); }

PrivateFolder::PrivateFolder(std::string_view prefix) {
    std::string pattern = (temporaryDirectory() / prefix).string() + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Failure("cannot create a temporary folder in " + temporaryDirectory().string() +
                      ": " + std::strerror(errno));
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tandrel::cli
