// Fuzzer of the statement executor: Exec on the lines of the input.
#include "engine_fixture.h"
#include "fuzz_input.h"
#include "tandrel/tool_support.h"

using namespace tandrel;
using namespace tandrel::fuzz;

namespace {

// A while loop whose condition stays true runs for ever by design: every run is bounded by
// the engine's own step limit, whose failure ends it like any other. Enough lines for loops
// to go round many times, few enough that an input stays well inside libFuzzer's timeout.
constexpr std::uint64_t kMaxSteps = 2000;

// A loop (or a run of lines) that joins a text onto itself doubles it each time, so a bound on
// lines alone does not bound memory: a run that stores a longer text is interrupted before its
// next line. Long enough for every rule about lengths and 16-bit positions to be reached.
constexpr std::size_t kMaxStoredLength = 256 * 1024;

// Interrupts the run as soon as it stores a text longer than kMaxStoredLength.
class StoredLengthBound : public ExecutionObserver {
public:
    explicit StoredLengthBound(MainT& engine) : engine_(engine) {}
    void lineStarts(std::size_t, const Text&) override {}
    void stored(const Text&, const Text& text) override {
        if (text.size() > kMaxStoredLength) engine_.interrupt();
    }

private:
    MainT& engine_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    if (mayDeleteFiles(bytes)) return -1;
    FuzzEngine f;
    f.engine.setLimits(RunLimits{kMaxSteps, std::nullopt});
    StoredLengthBound bound(f.engine);
    setExecutionObserver(f.engine, &bound);
    LineList lines = decodePieces(bytes, '\n');
    allowingFailure([&] { f.engine.Exec(lines, false); });
    return 0;
}
