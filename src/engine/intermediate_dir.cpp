// Intermediate files go to swapDir, or to a per-user directory when swapDir is read-only.
#include "engine/intermediate_dir.h"

#include <unistd.h>

#include <system_error>

namespace tandrel {

std::filesystem::path chooseIntermediateDir(const std::filesystem::path& swapDir,
                                            const std::filesystem::path& userDir) {
    std::error_code ec;
    if (std::filesystem::is_directory(swapDir, ec) && ::access(swapDir.c_str(), W_OK | X_OK) == 0)
        return swapDir;
    if (userDir.empty()) return swapDir;
    std::filesystem::create_directories(userDir, ec);
    return userDir;
}

}  // namespace tandrel
