// Fuzzer of the formula evaluator and the parenthesis resolution: EvalEQ and Resolve.
#include "engine_fixture.h"
#include "fuzz_input.h"

using namespace tandrel;
using namespace tandrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEngine f;
    Text formula = decode(bytesOf(data, size));
    allowingFailure([&] { f.engine.EvalEQ(formula); });
    Text line = formula;
    allowingFailure([&] { f.engine.Resolve(line); });
    // Resolve leaves its argument as it was.
    if (line != formula) __builtin_trap();
    return 0;
}
