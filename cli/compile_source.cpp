// Source lines precompiled through a private temporary folder that is removed afterwards.
#include "compile_source.h"

#include <filesystem>
#include <fstream>

#include "posix_file.h"

namespace tandrel::cli {
namespace {

namespace fs = std::filesystem;

/// The source as a script file: every line ended by CR LF, in Windows-1252.
std::string scriptBytes(const Text& source) {
    Text lines;
    std::size_t start = 0;
    while (start <= source.size()) {
        std::size_t end = source.find(u'\n', start);
        if (end == Text::npos) end = source.size();
        std::size_t cut = end > start && source[end - 1] == u'\r' ? end - 1 : end;
        lines += source.substr(start, cut - start) + u"\r\n";
        start = end + 1;
    }
    return encodeCp1252(lines);
}

}  // namespace

std::optional<LineList> compileSource(MainT& engine, const Text& source) {
    PrivateFolder folder("tandrel-compile-");
    fs::path sourceFile = folder.path() / "line.wccj";
    fs::path compiledFile = folder.path() / "line.wj";
    {
        std::ofstream out(sourceFile, std::ios::binary);
        out << scriptBytes(source);
        if (!out.flush()) throw Failure("cannot write " + sourceFile.string());
    }
    if (!engine.PreCompiler(fromUtf8(sourceFile.string()), fromUtf8(compiledFile.string())))
        return std::nullopt;
    LineList lines;
    engine.SplitFile(fromUtf8(compiledFile.string()), lines);
    return lines;
}

}  // namespace tandrel::cli
