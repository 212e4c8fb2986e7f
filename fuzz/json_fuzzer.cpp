// Fuzzer of the host protocol's request parser: json::parse, checked against a second parser.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/json.h"

using namespace tandrel;

namespace {

/// Where the two texts may be read differently: the other parser skips a byte order mark,
/// ends the text at a NUL byte and refuses escaped surrogates without their partner (which
/// this one reads as U+FFFD), and it has no nesting limit.
bool parsersMayDiffer(const std::string& text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0 || text.find('\0') != std::string::npos) return true;
    for (std::size_t at = text.find("\\u"); at != std::string::npos; at = text.find("\\u", at + 1))
        if (at + 2 < text.size() && (text[at + 2] == 'd' || text[at + 2] == 'D')) return true;
    auto opened =
        std::count_if(text.begin(), text.end(), [](char c) { return c == '[' || c == '{'; });
    return opened > json::kMaxDepth;
}

/// Whether `value` holds a number above the range of a double, which the other parser refuses
/// and this one keeps as its text.
bool holdsHugeNumber(const json::Value& value) {
    if (const json::Number* n = value.number())
        return std::isinf(std::strtod(n->text.c_str(), nullptr));
    if (const json::Array* a = value.array())
        return std::any_of(a->begin(), a->end(), holdsHugeNumber);
    if (const json::Object* o = value.object())
        return std::any_of(o->begin(), o->end(),
                           [](const auto& m) { return holdsHugeNumber(m.second); });
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(fuzz::bytesOf(data, size));
    auto value = json::parse(text);
    if (!parsersMayDiffer(text) && value.has_value() != nlohmann::json::accept(text) &&
        !(value && holdsHugeNumber(*value)))
        __builtin_trap();
    if (!value) return 0;
    // The values are counted as the limit counts them: the text holds exactly that many, and
    // each member's value as written is a JSON text of its own.
    json::ParseOptions options;
    bool membersParse = true;
    options.onMember = [&](int, const std::string&, std::string_view written) {
        membersParse = membersParse && json::parse(std::string(written)).has_value();
    };
    json::ParseResult counted = json::parse(text, options);
    if (counted.status != json::ParseResult::Status::parsed || !membersParse) __builtin_trap();
    options = json::ParseOptions{};
    options.maxValues = counted.values;
    if (json::parse(text, options).status != json::ParseResult::Status::parsed) __builtin_trap();
    options.maxValues = counted.values - 1;
    if (json::parse(text, options).status != json::ParseResult::Status::tooManyValues)
        __builtin_trap();
    // What is written is JSON again and is written the same way a second time.
    std::string written = json::write(*value);
    auto again = json::parse(written);
    if (!again || json::write(*again) != written) __builtin_trap();
    return 0;
}
