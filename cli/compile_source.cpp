// Source lines precompiled through a private temporary folder that is removed afterwards.
#include "compile_source.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tandrel::cli {
namespace {

namespace fs = std::filesystem;

/// A folder only its owner can enter, with a unique name, removed with its contents.
class PrivateFolder {
public:
    PrivateFolder() {
        std::string pattern = (fs::temp_directory_path() / "tandrel-compile-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw Failure("cannot create a temporary folder for the compiled lines");
        path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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
    PrivateFolder folder;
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
