// Choice of the directory for intermediate files (the joined script).
#pragma once

#include <filesystem>

namespace tandrel {

/// `swapDir` when files can be created there, otherwise `userDir` (created when missing,
/// with access for its owner only).
std::filesystem::path chooseIntermediateDir(const std::filesystem::path& swapDir,
                                            const std::filesystem::path& userDir);

}  // namespace tandrel
