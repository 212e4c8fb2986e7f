// Fuzzer of the statement executor: Exec on the lines of the input.
#include "engine_fixture.h"
#include "fuzz_input.h"

using namespace tandrel;
using namespace tandrel::fuzz;

// A while loop whose condition stays true runs for ever by design, and nothing in the loop
// has to call the platform, so the fuzzer cannot bound it from outside: inputs holding a
// while line (its prefix bytes "while" and "‹") are skipped. Every other line kind ends.
constexpr std::string_view kWhilePrefix = "while\x8b";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    if (mayDeleteFiles(bytes) || bytes.find(kWhilePrefix) != std::string_view::npos) return -1;
    FuzzEngine f;
    LineList lines = decodePieces(bytes, '\n');
    allowingFailure([&] { f.engine.Exec(lines, false); });
    return 0;
}
