// Fuzzer of the precompiler and the loader: PreCompiler on a source file, then SplitFile.
#include <fstream>

#include "engine_fixture.h"
#include "fuzz_input.h"

using namespace tandrel;
using namespace tandrel::fuzz;

namespace {

/// An include file in the scratch folder, so that include lines can name one that exists.
void writeIncludeFile() {
    static bool written = [] {
        std::ofstream(scratchDir() / "inc.wccj", std::ios::binary)
            << "declare k$\r\nk = \"inc\"\r\nif k == \"inc\" then x = 1\r\n";
        return true;
    }();
    (void)written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    // Include names are read as file names: keep them inside the scratch folder.
    if (bytes.find("include") != std::string_view::npos &&
        bytes.find('/') != std::string_view::npos)
        return -1;
    writeIncludeFile();
    const std::filesystem::path source = scratchDir() / "fuzz.wccj";
    const std::filesystem::path compiled = scratchDir() / "fuzz.wj";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::filesystem::remove(compiled);

    FuzzEngine f;
    allowingFailure([&] { f.engine.PreCompiler(fromPath(source), fromPath(compiled)); });
    allowingFailure([&] {
        LineList lines;
        f.engine.SplitFile(fromPath(compiled), lines);
    });
    return 0;
}
