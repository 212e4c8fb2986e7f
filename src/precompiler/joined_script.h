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
