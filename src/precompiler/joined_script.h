// The joined script in memory: its lines and, for each, where it stands in the user's files.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/state.h"
#include "tandrel/value.h"

namespace tandrel {

/// The joined script and, for each of its lines, the line of the user's files it came from
/// (line 0 for the empty line that opens every joined script).
struct JoinedScript {
    LineList lines;
    std::vector<SourceLine> origins;  // one per element of `lines`
    /// Include names that named no file; the join skips them without a word.
    std::vector<MissingInclude> missingIncludes;
};

/// The source script `source` with its include lines expanded. Fails when the source cannot
/// be read.
JoinedScript joinScript(EngineState& state, const Text& source);

/// Writes `lines` as Windows-1252 text with CR LF after every line, creating or overwriting
/// `file`. Fails when the file cannot be written.
void writeScriptFile(const std::filesystem::path& file, const LineList& lines);

/// Reads a whole file as Windows-1252 text. Fails when it cannot be read.
Text readScriptFile(const std::filesystem::path& file);

}  // namespace tandrel
