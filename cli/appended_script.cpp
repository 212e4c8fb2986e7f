// Finding, reading and writing the script appended to a stand-alone program.
#include "appended_script.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

// Held as 16-bit characters: the bytes of this array never spell the marker.
constexpr char16_t kMarkerText[] = u"<t>Tandrel</t>";
constexpr std::size_t kMarkerLength = std::size(kMarkerText) - 1;
static_assert(kMarkerLength == 14);

constexpr std::string_view kLineEnd = "\r\n";

std::optional<std::size_t> findMarker(std::string_view bytes) {
    const std::string marker = scriptMarker();
    const void* found = memmem(bytes.data(), bytes.size(), marker.data(), marker.size());
    if (!found) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
}

std::string systemError(const std::string& what, const std::filesystem::path& file) {
    return what + " " + file.string() + ": " + std::strerror(errno);
}

// A read-only mapping of a whole file; empty for a file of 0 bytes.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& file) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure(systemError("cannot open", file));
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            std::string message = systemError("cannot read", file);
            ::close(fd);
            throw Failure(message);
        }
        size_ = static_cast<std::size_t>(info.st_size);
        if (size_ > 0) {
            data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data_ == MAP_FAILED) {
                std::string message = systemError("cannot read", file);
                ::close(fd);
                throw Failure(message);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (size_ > 0) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

std::string scriptMarker() {
    // Read through a volatile pointer so the compiler cannot fold the narrowing into a
    // single-byte constant.
    const volatile char16_t* wide = kMarkerText;
    std::string marker(kMarkerLength, '\0');
    for (std::size_t i = 0; i < kMarkerLength; ++i) marker[i] = static_cast<char>(wide[i]);
    return marker;
}

std::optional<std::string> appendedScript(std::string_view program) {
    auto at = findMarker(program);
    if (!at) return std::nullopt;
    std::size_t start = *at + kMarkerLength;
    if (start == program.size())
        throw Failure(
            "the script marker ends at the last byte of the program: no script follows it");
    return std::string(program.substr(start, program.size() - start - 1));
}

std::optional<std::string> appendedScriptOf(const std::filesystem::path& file) {
    MappedFile mapped(file);
    return appendedScript(mapped.bytes());
}

std::optional<std::string> bundledProgram(std::string_view runner, std::string_view script) {
    if (findMarker(runner)) return std::nullopt;
    std::string program;
    program.reserve(runner.size() + kMarkerLength + script.size() + kLineEnd.size());
    program.append(runner).append(scriptMarker()).append(script);
    if (!script.ends_with(kLineEnd)) program.append(kLineEnd);
    return program;
}

}  // namespace tandrel::cli
