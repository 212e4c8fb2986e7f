// Replacing files through a new file and a rename, and reading ordinary files only.
#include "tandrel/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

namespace fs = std::filesystem;

/// The permissions of an ordinary source file: rw-r--r--.
constexpr fs::perms kSource = static_cast<fs::perms>(0644);

class Files : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static mode_t modeOf(const fs::path& file) {
        struct stat status {};
        ::lstat(file.c_str(), &status);
        return status.st_mode & 07777;
    }
    /// The names in the folder: a new file left behind would show here.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    testing::ScratchFolder scratch{"tandrel-files"};
    const fs::path& dir = scratch.path;
};

// A new file takes the source's permissions less the umask; a file it replaces keeps its read
// and write bits exactly; either way never more than the source's (and for a program execute
// where it may be read), and the owner may always read and write it.
TEST_F(Files, ReplaceFileKeepsThePermissionsWithinTheSources) {
    struct Case {
        FileKind kind;
        mode_t source;
        std::optional<mode_t> replaced;  // none: no file at the destination
        mode_t umask;
        mode_t mode;
    };
    const Case cases[] = {
        {FileKind::script, 0644, std::nullopt, 022, 0644},
        {FileKind::script, 0600, std::nullopt, 022, 0600},
        {FileKind::script, 0666, std::nullopt, 022, 0644},
        {FileKind::script, 0664, std::nullopt, 002, 0664},
        {FileKind::script, 0755, std::nullopt, 022, 0644},  // a script is never executable
        {FileKind::script, 0400, std::nullopt, 022, 0600},
        {FileKind::script, 0644, 0600, 022, 0600},  // a chmod 600 stays
        {FileKind::script, 0644, 0664, 022, 0644},  // not wider than the source
        {FileKind::script, 0600, 0644, 022, 0600},
        {FileKind::script, 0644, 0640, 077, 0640},  // the umask is for new files
        {FileKind::script, 0644, 0777, 022, 0644},
        {FileKind::program, 0644, std::nullopt, 022, 0755},
        {FileKind::program, 0600, std::nullopt, 022, 0700},
        {FileKind::program, 0640, std::nullopt, 027, 0750},
        {FileKind::program, 0644, 0700, 022, 0700},
        {FileKind::program, 0600, 0755, 022, 0700},
        {FileKind::program, 0644, 0444, 022, 0755},  // a read-only file replaced (--force)
        {FileKind::script, 0644, 0444, 022, 0644},
    };
    for (const Case& c : cases) {
        fs::remove(dir / "out");
        if (c.replaced) fs::permissions(write("out", "old"), static_cast<fs::perms>(*c.replaced));
        mode_t previous = ::umask(c.umask);
        replaceFile(dir / "out", "new\r\n", c.kind, static_cast<fs::perms>(c.source));
        ::umask(previous);
        EXPECT_EQ(read(dir / "out"), "new\r\n");
        EXPECT_EQ(modeOf(dir / "out"), c.mode) << std::oct << "source " << c.source << " replaced "
                                               << c.replaced.value_or(0) << " umask " << c.umask;
    }
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
    EXPECT_EQ(permissionsOf(dir / "out"), static_cast<fs::perms>(0644));
    EXPECT_EQ(permissionsOf(dir / "missing"), fs::perms::none);
}

// What stands at the destination is replaced, never followed or written into: a second
// name of the old file keeps the old bytes, and the target of a link stays as it was.
TEST_F(Files, ReplaceFileNeverWritesThroughTheDestination) {
    fs::path target = write("target", "precious");
    fs::create_symlink(target, dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");
    fs::path file = write("file", "old");
    fs::create_hard_link(file, dir / "second-name");
    for (const char* name : {"link", "dangling", "file"}) {
        replaceFile(dir / name, "compiled", FileKind::script, kSource);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
        EXPECT_EQ(read(dir / name), "compiled") << name;
    }
    EXPECT_EQ(read(target), "precious");
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(read(dir / "second-name"), "old");
}

// A full disk, here a file-size limit: the write fails, the old file stays whole and the new
// file goes.
TEST_F(Files, ReplaceFileFailureLeavesTheDestinationWhole) {
    fs::path file = write("out.wj", "old line\r\n");
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit previous {};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    struct rlimit small = previous;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(
        {
            try {
                replaceFile(file, "a longer compiled script\r\n", FileKind::script, kSource);
            } catch (const Failure& e) {
                EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos);
                throw;
            }
        },
        Failure);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(read(file), "old line\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"out.wj"});
    EXPECT_THROW(replaceFile(dir / "no-such-folder" / "out.wj", "x", FileKind::script, kSource),
                 Failure);
}

TEST_F(Files, ReadOrdinaryFileReadsItWhole) {
    EXPECT_EQ(readOrdinaryFile(write("empty", "")), "");
    std::string big(200000, 'x');
    big += "\r\nend";
    EXPECT_EQ(readOrdinaryFile(write("big", big)), big);
    fs::create_symlink(dir / "big", dir / "link");
    EXPECT_EQ(readOrdinaryFile(dir / "link"), big);
}

// A file larger than the bound is refused before a byte of it is read: a sparse file of 3 GB
// would otherwise take that much memory.
TEST_F(Files, ReadOrdinaryFileRefusesAFileLargerThanItsBound) {
    fs::path file = write("bound", "12345");
    EXPECT_EQ(readOrdinaryFile(file, 5), "12345");
    EXPECT_THROW(readOrdinaryFile(file, 4), Failure);
    fs::resize_file(file, std::uintmax_t{3} << 30);
    try {
        readOrdinaryFile(file, 1 << 20);
        ADD_FAILURE() << "the sparse file was read";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()), file.string() +
                                             " has 3221225472 bytes, more than the 1048576 it "
                                             "may have");
    }
}

// Anything but an ordinary file is refused at once, with its name: none of these is read
// (/dev/zero never ends, a FIFO without a writer would wait).
TEST_F(Files, ReadOrdinaryFileRefusesAnythingElse) {
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const fs::path refused[] = {"/dev/zero", dir / "fifo", dir / "folder", dir / "missing"};
    for (const fs::path& file : refused) {
        try {
            readOrdinaryFile(file);
            ADD_FAILURE() << file << " was read";
        } catch (const Failure& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tandrel
