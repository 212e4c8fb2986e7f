// Fuzzer of the linter behind tandrel check: a source file checked with every warning on.
#include <fstream>

#include "engine_fixture.h"
#include "fuzz_input.h"
#include "script_check.h"

using namespace tandrel;
using namespace tandrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    // Include names are read as file names: keep them inside the scratch folder.
    if (bytes.find("include") != std::string_view::npos &&
        bytes.find('/') != std::string_view::npos)
        return -1;
    const std::filesystem::path source = scratchDir() / "check.wccj";
    std::ofstream(source, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    FuzzEngine f;
    allowingFailure([&] { cli::checkScript(f.engine, source.string(), {}); });
    return 0;
}
