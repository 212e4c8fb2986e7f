// The joined script in memory: its lines and, for each, where it stands in the user's files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "tandrel/files.h"
#include "tandrel/value.h"

namespace tandrel {

/// The joined script is a list, whose positions are 16-bit: it has at most this many lines,
/// its opening empty line at position 0 and the last at 32,767 (so a source of 32,767 lines
/// without a final line break, or of 32,766 with one, which adds an empty last line). Joining
/// stops as soon as it passes them, so that includes cannot make it grow without bound; the
/// precompiler's line counter, which counts the opening line too, stops there as well.
constexpr std::size_t kMaxJoinedLines = kMaxListElements;
/// No line longer than 32,767 characters compiles (outside block comments), so 32,767 lines
/// of 512 characters on average are far more than any script needs; the bound keeps an
/// include that repeats a long line from filling the memory.
constexpr std::size_t kMaxJoinedCharacters = std::size_t{16} * 1024 * 1024;

static_assert(kMaxScriptFileBytes == kMaxJoinedCharacters + 2 * kMaxJoinedLines,
              "a script file may bring all the joined script's characters and line ends");

/// The run-time failure (16-bit overflow) of a joined script of more than kMaxJoinedLines.
[[noreturn]] void failTooManyLines();

/// The joined script and, for each of its lines, the line of the user's files it came from
/// (line 0 for the empty line that opens every joined script).
struct JoinedScript {
    LineList lines;
    std::vector<SourceLine> origins;  // one per element of `lines`
    /// Include names that named no file; the join skips them without a word.
    std::vector<MissingInclude> missingIncludes;
    /// What the source reading converted, file by file.
    std::vector<SourceConversion> conversions;
    std::size_t characters = 0;  // in all of `lines`
    /// What every file read for it permits (a source from memory: its owner alone), which
    /// the files written from it may not pass.
    std::filesystem::perms permissions = std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_all |
                                         std::filesystem::perms::others_all;

    /// Appends a line; a Failure when the script passes kMaxJoinedLines or
    /// kMaxJoinedCharacters.
    void append(Text line, SourceLine origin);
};

/// The source script `source` with its include lines expanded; `sourceBytes`, when given,
/// are the source's bytes, which are then not read from the file. Fails when the source or an
/// include file cannot be read.
JoinedScript joinScript(EngineState& state, const Text& source,
                        const std::string* sourceBytes = nullptr);

/// Writes `lines` as Windows-1252 text with CR LF after every line, creating or overwriting
/// `file` with permissions within `sourcePermissions` (see `replaceFile`). Fails when the file
/// cannot be written.
void writeScriptFile(const std::filesystem::path& file, const LineList& lines,
                     std::filesystem::perms sourcePermissions);

}  // namespace tandrel
