// Loading compiled scripts into line lists, and the list operations.
#include "exec/loader.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "core/text_convert.h"
#include "core/text_ops.h"
#include "exec/executor.h"
#include "exec/line_kinds.h"
#include "store/named_store.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"

namespace tandrel {
namespace {

// The lines of `bytes`: each ends at CR LF or at a lone CR (a lone LF stays in its line); the
// last line counts without a line end, and a final line end adds no empty line.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t cr = bytes.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, cr - start));
        start = cr + 1;
        if (start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace

void loadScriptLines(std::string_view bytes, LineList& matriz) {
    if (bytes.empty()) return;
    std::vector<std::string_view> lines = splitLines(bytes);
    // The list is filled line by line: when the file is too long, the lines that fit stay.
    std::size_t kept = std::min(lines.size(), kMaxListElements);
    matriz.resize(kept);
    for (std::size_t k = 0; k < kept; ++k) matriz[k] = trimSpaces(decodeCp1252(lines[k]));
    if (lines.size() > kept) position16(lines.size() - 1, "the script file's lines");
}

void splitFile(const Text& file, LineList& matriz) {
    std::filesystem::path path = toPath(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    loadScriptLines(readOrdinaryFile(path), matriz);
}

void runCompiled(EngineState& state, const Text& file, std::optional<std::string_view> script) {
    RunControl::Scope run(state.runControl);
    state.failureLocation.reset();
    LineList lines;
    try {
        if (script)
            loadScriptLines(*script, lines);
        else
            splitFile(file, lines);
        resetStoresForRun(state);
        // A run starts unstopped: an exit line at the top level of an earlier run leaves the
        // flag set (only a while loop clears it), which would otherwise skip every line of
        // this run.
        state.stopFlag = false;
        execute(state, lines);
        run.complete();
    } catch (const Failure&) {
        // The compiled file's own line: Exec knows the position, the file is this one.
        if (!state.failureLocation) state.failureLocation = SourceLine{};
        state.failureLocation->file = file;
        throw;
    }
}

void appendLine(const Text& elemento, LineList& matriz) {
    if (matriz.empty()) throw Failure("AAdd: the list has no elements");
    position16(matriz.size(), "the list");
    matriz.push_back(elemento);
}

void clearLines(LineList& matriz) { matriz.assign(1, Text()); }

void releaseCollection(ArgList& col) {
    col.clear();
    col.shrink_to_fit();
}

}  // namespace tandrel
