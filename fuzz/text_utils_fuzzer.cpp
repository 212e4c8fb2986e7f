// Fuzzer of the literal-safe text utilities, argument lists and the call and property expansion.
#include "engine_fixture.h"
#include "fuzz_input.h"

using namespace tandrel;
using namespace tandrel::fuzz;

namespace {

/// A 16-bit number from two bytes of the input, 0 when they are missing.
int16_t numberAt(std::string_view bytes, std::size_t at) {
    if (bytes.size() < at + 2) return 0;
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

}  // namespace

// Layout: two 16-bit numbers (Start and Count of Replace2), then texts separated by 0 bytes:
// the expression, the text to find, the replacement.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    if (mayDeleteFiles(bytes)) return -1;
    int16_t start = numberAt(bytes, 0);
    int16_t count = numberAt(bytes, 2);
    std::vector<Text> pieces = decodePieces(bytes.substr(std::min<std::size_t>(4, size)), '\0');
    pieces.resize(std::max<std::size_t>(pieces.size(), 3));
    const Text& expression = pieces[0];
    const Text& find = pieces[1];
    const Text& replacement = pieces[2];

    FuzzEngine f;
    f.engine.add_var(u"a$", u"\"abc\"");
    allowingFailure([&] { f.engine.Replace2(expression, find, replacement, start, count); });
    allowingFailure([&] { f.engine.Replace3(expression, find, replacement); });
    allowingFailure([&] {
        Text line = expression;
        Text ch = find;
        f.engine.CountChar(line, ch);
    });
    allowingFailure([&] { f.engine.InStr2(expression, find); });
    allowingFailure([&] {
        ArgList args;
        f.engine.get_args(expression, args);
    });
    allowingFailure([&] { f.engine.EvalFunc(expression); });
    allowingFailure([&] { f.engine.EvalProp(expression); });
    return 0;
}
