// A folder of one test's own under the temporary folder.
#pragma once

#include <filesystem>
#include <string>

namespace tandrel::testing {

/// An empty folder named for its prefix, this process and the running test, so tests run in
/// parallel (by ctest, or by several builds on one machine) never meet; removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path path;
};

}  // namespace tandrel::testing
