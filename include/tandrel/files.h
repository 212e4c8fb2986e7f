// Reading script files and writing the files the engine and its tools produce, safely.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace tandrel {

/// The most bytes a source script, or a file it includes, may have: all the characters the
/// joined script may hold (16 MiB) and a CR LF for each of its 32,768 lines. A larger file is
/// refused before it is read, as it could only fail the join after filling the memory (the
/// spaces and tabs that the join trims from a source's lines count here too).
inline constexpr std::size_t kMaxScriptFileBytes = std::size_t{16} * 1024 * 1024 + 2 * 32768;

/// What a produced file is: a program may be executed by whoever may read it.
enum class FileKind {
    script,
    program,
};

/// The permissions of a file only its owner may read and write: a temporary file, or one made
/// from text that came from memory rather than from a file.
inline constexpr std::filesystem::perms kOwnerOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

/// The permission bits of `file` (read, write and execute for its owner, group and others),
/// through a link; none when it cannot be looked at.
std::filesystem::perms permissionsOf(const std::filesystem::path& file);

/// Makes `bytes` the content of `destination` without ever writing into an existing file: the
/// bytes go to a new file created exclusively (never through a link) in the destination's
/// folder, which is renamed over `destination` once it is complete (and, for a program, on
/// disk). So a link or a file planted at `destination` is replaced, never followed or written
/// into, and a failure (a full disk, say) leaves `destination` as it was. A Failure naming the
/// file when it cannot be written.
///
/// The bytes come from files of `sourcePermissions` (those of the source script, less what
/// its include files withhold), and nobody may read them in the new file who could not read
/// them there: the new file keeps the read and write permissions of the ordinary file it
/// replaces, else it takes `sourcePermissions` less the umask, and either way never more than
/// `sourcePermissions`. A program gets execute wherever it has read, and the owner may always
/// read and write the new file.
void replaceFile(const std::filesystem::path& destination, std::string_view bytes, FileKind kind,
                 std::filesystem::perms sourcePermissions);

/// The whole content of the ordinary file `file`. Anything else (a directory, a device, a
/// FIFO) is refused before any byte is read, and opening never waits for a writer; so is a
/// file of more than `maxBytes`, and one that grows past them while it is read fails there. A
/// Failure naming the file when it is missing, is not an ordinary file, is too large or
/// cannot be read.
std::string readOrdinaryFile(const std::filesystem::path& file,
                             std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

/// Writes all of `bytes` to the open descriptor `fd`, going on after interrupted or partial
/// writes; false on an error (errno tells which).
bool writeAll(int fd, std::string_view bytes);

}  // namespace tandrel
