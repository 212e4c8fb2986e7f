// Reading ordinary files, and replacing files through an exclusively created file and a rename.
#include "tandrel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

constexpr mode_t kReadWriteBits = 0666;
constexpr mode_t kPermissionBits = 0777;
/// How many names a new file may try before giving up: each try fails only when a file of
/// that random name already exists, so running out means someone is guessing the names.
constexpr int kMaxNameTries = 100;
/// How much room a file that grows while it is read gets at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string errnoText(int error) { return std::strerror(error); }

/// A hidden name, not taken by anything else, for the new file in `directory`: short enough
/// for any folder in which the destination's own name fits.
std::filesystem::path newFileName(const std::filesystem::path& directory,
                                  std::random_device& random) {
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".tandrel-";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kDigits - 2);
    for (int i = 0; i < 12; ++i) name += kDigits[pick(random)];
    return directory / (name + ".tmp");
}

/// Closes `fd` on every way out of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    /// Closes now; false (errno set) when the system reports a late write error.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

/// What a file of `kind` may allow when made from, or put in the place of, a file of `mode`:
/// its read and write bits, and for a program execute wherever it may be read. The owner may
/// always read and write what the tool made for them (a read-only file replaced with --force
/// included).
mode_t allowedMode(mode_t mode, FileKind kind) {
    mode = (mode & kReadWriteBits) | S_IRUSR | S_IWUSR;
    if (kind == FileKind::program) mode |= (mode & 0444) >> 2;
    return mode;
}

}  // namespace

std::filesystem::perms permissionsOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::filesystem::perms::none;
    return static_cast<std::filesystem::perms>(status.st_mode & kPermissionBits);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void replaceFile(const std::filesystem::path& destination, std::string_view bytes, FileKind kind,
                 std::filesystem::perms sourcePermissions) {
    std::filesystem::path directory = destination.parent_path();
    if (directory.empty()) directory = ".";
    mode_t mode = allowedMode(static_cast<mode_t>(sourcePermissions), kind);
    // The file it replaces keeps its permissions, within that bound; a link there is no file
    // of the user's, and gives nothing.
    struct stat replaced {};
    bool replacing = ::lstat(destination.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode);
    if (replacing) mode &= allowedMode(replaced.st_mode, kind);
    std::random_device random;
    std::filesystem::path temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < kMaxNameTries; ++tries) {
        temporary = newFileName(directory, random);
        // O_EXCL makes the file ours alone and, with O_NOFOLLOW, never opens through a link.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
        throw Failure("cannot write " + destination.string() + ": cannot create a file in " +
                      directory.string() + ": " + errnoText(errno));
    Descriptor file(fd);
    // Created with the umask taken off; a file it replaces is copied exactly instead.
    if (replacing && ::fchmod(fd, mode) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw Failure("cannot write " + destination.string() + ": " + errnoText(error));
    }
    // A program is on disk before it takes the old one's place; a script, which every run
    // writes anew, is not worth that wait (the write and the close still report a full disk).
    bool done = writeAll(fd, bytes) && (kind != FileKind::program || ::fsync(fd) == 0);
    int error = errno;
    if (!file.close() && done) {
        done = false;
        error = errno;
    }
    if (done && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        ::unlink(temporary.c_str());
        throw Failure("cannot write " + destination.string() + ": " + errnoText(error));
    }
}

std::string readOrdinaryFile(const std::filesystem::path& file, std::size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could refuse it.
    Descriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0) throw Failure("cannot open " + file.string() + ": " + errnoText(errno));
    struct stat status {};
    if (::fstat(in.get(), &status) != 0)
        throw Failure("cannot read " + file.string() + ": " + errnoText(errno));
    if (!S_ISREG(status.st_mode)) throw Failure(file.string() + " is not an ordinary file");
    auto tooLarge = [&](std::uintmax_t size) {
        return Failure(file.string() + " has " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(maxBytes) + " it may have");
    };
    auto size = static_cast<std::uintmax_t>(status.st_size);
    if (size > maxBytes) throw tooLarge(size);
    // One byte more than the size, so that the read reaching the end is seen at once.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) throw tooLarge(filled);
            bytes.resize(filled + kReadChunk);
        }
        ssize_t n = ::read(in.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure("cannot read " + file.string() + ": " + errnoText(errno));
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > maxBytes) throw tooLarge(filled);
    bytes.resize(filled);
    return bytes;
}

}  // namespace tandrel
