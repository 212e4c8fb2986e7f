// Finding, reading and writing the script appended to a stand-alone program.
#include "appended_script.h"

#include <elf.h>
#include <endian.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
/// What a program made with the Database and Recordset libraries on carries between its
/// runner and the marker. The script after the marker stays the compiled script as it is,
/// and a runner's own bytes never end in this record.
constexpr std::string_view kDatabaseRecord = "\n[tandrel: enable database]\n";

constexpr unsigned char kHostByteOrder = BYTE_ORDER == LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

std::optional<std::size_t> findMarker(std::string_view bytes) {
    const std::string marker = scriptMarker();
    const void* found = memmem(bytes.data(), bytes.size(), marker.data(), marker.size());
    if (!found) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
}

std::string systemError(const std::string& what, const std::filesystem::path& file) {
    return what + " " + file.string() + ": " + std::strerror(errno);
}

// An open file, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path& file)
        : file_(file), fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw Failure(systemError("cannot open", file));
    }
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::uint64_t size() const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) throw Failure(systemError("cannot read", file_));
        return static_cast<std::uint64_t>(info.st_size);
    }

    /// The `count` bytes at `offset`; fewer only where the file ends before them.
    std::string read(std::uint64_t offset, std::uint64_t count) const {
        std::string bytes(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            ssize_t got =
                ::pread(fd_, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw Failure(systemError("cannot read", file_));
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
        return bytes;
    }

    /// The fixed-size record of type T at `offset`; empty where the file ends before its end.
    template <typename T>
    std::optional<T> record(std::uint64_t offset) const {
        std::string bytes = read(offset, sizeof(T));
        if (bytes.size() != sizeof(T)) return std::nullopt;
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }

private:
    std::filesystem::path file_;
    int fd_;
};

// The end of the furthest of the ELF header, the program headers and their segments, and the
// section headers and their sections (those with bytes in the file) of a 64-bit ELF file in
// this machine's byte order; empty for any other file, or when a header cannot be read.
std::optional<std::uint64_t> readElfImageEnd(const OpenFile& file) {
    auto header = file.record<Elf64_Ehdr>(0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != kHostByteOrder)
        return std::nullopt;
    std::uint64_t end = sizeof(Elf64_Ehdr);
    if (header->e_phentsize != sizeof(Elf64_Phdr) && header->e_phnum != 0) return std::nullopt;
    for (std::uint64_t k = 0; k < header->e_phnum; ++k) {
        auto segment = file.record<Elf64_Phdr>(header->e_phoff + k * sizeof(Elf64_Phdr));
        if (!segment) return std::nullopt;
        end = std::max({end, header->e_phoff + (k + 1) * sizeof(Elf64_Phdr),
                        segment->p_offset + segment->p_filesz});
    }
    if (header->e_shoff == 0) return end;
    if (header->e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;
    // With 0 here, a file of many sections keeps their count in the first section header.
    std::uint64_t sections = header->e_shnum;
    if (sections == 0) {
        auto first = file.record<Elf64_Shdr>(header->e_shoff);
        if (!first) return std::nullopt;
        sections = first->sh_size;
    }
    for (std::uint64_t k = 0; k < sections; ++k) {
        auto section = file.record<Elf64_Shdr>(header->e_shoff + k * sizeof(Elf64_Shdr));
        if (!section) return std::nullopt;
        end = std::max(end, header->e_shoff + (k + 1) * sizeof(Elf64_Shdr));
        if (section->sh_type != SHT_NOBITS)
            end = std::max(end, section->sh_offset + section->sh_size);
    }
    return end;
}

}  // namespace

std::optional<std::uint64_t> elfImageEnd(const std::filesystem::path& file) {
    return readElfImageEnd(OpenFile(file));
}

std::string scriptMarker() {
    // Read through a volatile pointer so the compiler cannot fold the narrowing into a
    // single-byte constant.
    const volatile char16_t* wide = kMarkerText;
    std::string marker(kMarkerLength, '\0');
    for (std::size_t i = 0; i < kMarkerLength; ++i) marker[i] = static_cast<char>(wide[i]);
    return marker;
}

std::optional<AppendedProgram> appendedProgram(std::string_view program) {
    auto at = findMarker(program);
    if (!at) return std::nullopt;
    std::size_t start = *at + kMarkerLength;
    if (start == program.size())
        throw Failure(
            "the script marker ends at the last byte of the program: no script follows it");
    return AppendedProgram{std::string(program.substr(start, program.size() - start - 1)),
                           program.substr(0, *at).ends_with(kDatabaseRecord)};
}

std::optional<std::string> appendedScript(std::string_view program) {
    auto appended = appendedProgram(program);
    if (!appended) return std::nullopt;
    return std::move(appended->script);
}

// A runner never holds the marker (see scriptMarker), so in a program whose runner is an ELF
// image the first marker lies after that image, or overlaps its last bytes at most: only that
// part of the file is read. Any other file is read whole.
std::optional<AppendedProgram> appendedProgramOf(const std::filesystem::path& file) {
    OpenFile open(file);
    std::uint64_t size = open.size();
    std::uint64_t from = 0;
    if (auto imageEnd = readElfImageEnd(open); imageEnd && *imageEnd <= size)
        from = *imageEnd - std::min<std::uint64_t>(*imageEnd, kMarkerLength - 1);
    return appendedProgram(open.read(from, size - from));
}

std::optional<std::string> appendedScriptOf(const std::filesystem::path& file) {
    auto appended = appendedProgramOf(file);
    if (!appended) return std::nullopt;
    return std::move(appended->script);
}

std::optional<std::string> bundledProgram(std::string_view runner, std::string_view script,
                                          bool databaseEnabled) {
    if (findMarker(runner)) return std::nullopt;
    std::string program;
    program.reserve(runner.size() + kDatabaseRecord.size() + kMarkerLength + script.size() +
                    kLineEnd.size());
    program.append(runner);
    if (databaseEnabled) program.append(kDatabaseRecord);
    program.append(scriptMarker()).append(script);
    if (!script.ends_with(kLineEnd)) program.append(kLineEnd);
    return program;
}

}  // namespace tandrel::cli
