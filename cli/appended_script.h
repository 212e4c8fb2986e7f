// The layout of a stand-alone program: the runner, the script marker, the appended script.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel::cli {

/// The 14-byte script marker. It is assembled at run time from 16-bit text so that the
/// executable never holds it as single-byte text: the first occurrence anywhere in a program
/// file splits runner from script, so a copy inside the runner itself would count.
std::string scriptMarker();

/// The appended script of a program file's bytes: everything after the first marker except
/// the file's last byte (a compiled script ends in CR LF, and that final LF is the dropped
/// byte). Empty optional when there is no marker. A Failure when the marker ends at the last
/// byte, which leaves a script of -1 bytes.
std::optional<std::string> appendedScript(std::string_view program);

/// What a stand-alone program carries besides its runner: the appended script, and whether
/// the program was made with the Database and Recordset libraries on.
struct AppendedProgram {
    std::string script;
    bool databaseEnabled = false;
};

/// The appended script of `program`'s bytes, as `appendedScript` reads it, and whether the
/// bytes just before the marker are the record of the Database libraries.
std::optional<AppendedProgram> appendedProgram(std::string_view program);

/// What the program file `file` carries, read as `appendedScriptOf` reads it.
std::optional<AppendedProgram> appendedProgramOf(const std::filesystem::path& file);

/// The appended script of the program file `file`. Of a program whose runner is an ELF image
/// only what follows that image is read (with the image's last 13 bytes, where a marker could
/// begin); any other file is read whole. Empty optional when there is no marker; a Failure
/// when the file cannot be read or the marker ends at its last byte.
std::optional<std::string> appendedScriptOf(const std::filesystem::path& file);

/// Where the ELF image at the start of `file` ends: the end of the furthest of its headers,
/// segments and sections. Empty when `file` does not start with a 64-bit ELF image in this
/// machine's byte order whose headers can all be read. A Failure when it cannot be opened.
std::optional<std::uint64_t> elfImageEnd(const std::filesystem::path& file);

/// The bytes of a stand-alone program: `runner`, the record of the Database libraries when
/// `databaseEnabled`, the marker, `script`. A script that does not end in CR LF gets one, so
/// that the dropped last byte is a line feed and its last line survives. Empty when `runner`
/// already carries a marker (its own script would run instead).
std::optional<std::string> bundledProgram(std::string_view runner, std::string_view script,
                                          bool databaseEnabled = false);

}  // namespace tandrel::cli
