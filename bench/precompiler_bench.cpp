// Speed of the precompiler on a source script of 30,000 lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

// The generator and the items count both use this number, so the reported rate is in source lines.
constexpr int kSourceLines = 30000;

/// A source of `kSourceLines` lines in blocks of ten that use declarations, constants, an
/// alias, comments, blocks, one-line ifs and library calls.
std::string sourceScript() {
    std::string out =
        "declare nome$, total%, ok@\r\nconstant MAXIMO=3, SEP=\" - \"\r\njanela >> Form\r\n";
    // The three declaration lines above are already in `out`.
    int lines = 3;
    // Whole blocks are added while they fit: 2999 of them bring 3 lines to 29993, and the filler
    // loop adds the last 7.
    while (lines + 10 <= kSourceLines) {
        out +=
            "nome = \"sol, mar\" // a comment\r\n"
            "enquanto (total < MAXIMO)\r\n"
            "\ttotal++\r\n"
            "\tse (total == 2) then System.messagebox(\"dois\")\r\n"
            "loop\r\n"
            "if (ok == false and total >= 3)\r\n"
            "\tjanela.caption = \"Fim: \" & nome & SEP\r\n"
            "else\r\n"
            "endif\r\n"
            "x$ = String.left(nome, 3) & String.right(nome, 5)\r\n";
        // Must match the number of line ends in the block above, or the script misses its promised
        // length.
        lines += 10;
    }
    while (lines++ < kSourceLines) out += "// filler\r\n";
    return out;
}

void compileLargeSource(benchmark::State& state) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "tandrel-precompiler-bench";
    // The folder has to exist first, as opening an output stream does not create one.
    std::filesystem::create_directories(dir);
    std::filesystem::path source = dir / "large.wccj";
    // Binary mode keeps each "\r\n" as written, and the temporary stream closes at the end of this
    // statement, so the file is complete before it is compiled.
    std::ofstream(source, std::ios::binary) << sourceScript();
    testing::RecordingPlatform platform;
    platform.appDir = dir;
    MainT engine(platform);
    Text sourceName = fromUtf8(source.string());
    Text compiledName = fromUtf8((dir / "large.wj").string());
    for (auto _ : state) {
        if (!engine.PreCompiler(sourceName, compiledName)) state.SkipWithError("refused");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSourceLines);
    // Also removes whatever else was written to the folder.
    std::filesystem::remove_all(dir);
}
BENCHMARK(compileLargeSource)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tandrel
