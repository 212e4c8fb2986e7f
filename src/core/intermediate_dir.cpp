// Intermediate files go to swapDir, or to a per-user directory when swapDir is read-only.
#include "core/intermediate_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tandrel {
namespace {

/// The per-user directory is its owner's alone, so its joined scripts are nobody else's to
/// read or replace.
constexpr mode_t kUserDirMode = 0700;

}  // namespace

std::filesystem::path chooseIntermediateDir(const std::filesystem::path& swapDir,
                                            const std::filesystem::path& userDir) {
    std::error_code ec;
    if (std::filesystem::is_directory(swapDir, ec) && ::access(swapDir.c_str(), W_OK | X_OK) == 0)
        return swapDir;
    if (userDir.empty()) return swapDir;
    std::filesystem::path dir = userDir.has_filename() ? userDir : userDir.parent_path();
    std::filesystem::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), kUserDirMode);
    return dir;
}

}  // namespace tandrel
