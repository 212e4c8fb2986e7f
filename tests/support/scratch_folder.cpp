// A folder of one test's own under the temporary folder.
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tandrel::testing {
namespace {

// Builds a path from the prefix, the process id and, inside a running test, its name; the
// constructor clears and recreates that folder.
std::filesystem::path folderFor(const std::string& prefix) {
    std::string name = prefix + "-" + std::to_string(::getpid());
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("-") + test->name();
    return std::filesystem::temp_directory_path() / name;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) : path(folderFor(prefix)) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScratchFolder::~ScratchFolder() {
    // With an error_code a failed removal does not throw out of the destructor, which would end
    // the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace tandrel::testing
