// Fuzzer of the expression front end: Eval2 and FormatEval on arbitrary text.
#include "engine_fixture.h"
#include "fuzz_input.h"

using namespace tandrel;
using namespace tandrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    if (mayDeleteFiles(bytes)) return -1;
    FuzzEngine f;
    // One variable of each type, so that names in the input can find something.
    f.engine.add_var(u"a$", u"\"abc\"");
    f.engine.add_var(u"n%", u"12.5");
    f.engine.add_var(u"b@", u"-1");
    f.engine.add_var(u"e$", u"\"\"");
    Text expr = decode(bytes);
    allowingFailure([&] { f.engine.Eval2(expr); });
    allowingFailure([&] { f.engine.FormatEval(expr); });
    return 0;
}
