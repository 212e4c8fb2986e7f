// The joined script in memory: its lines and, for each, where it stands in the user's files.
#pragma once

#include <filesystem>
#include <vector>

#include "engine/state.h"
#include "tandrel/value.h"

namespace tandrel {

/// Where a line of the joined script came from: a file and its 1-based line (0 for the empty
/// line that opens every joined script).
struct LineOrigin {
    Text file;
    int line = 0;
};

struct JoinedScript {
    LineList lines;
    std::vector<LineOrigin> origins;  // one per element of `lines`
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
