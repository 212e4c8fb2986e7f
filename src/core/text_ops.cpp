// Small text operations shared by the subsystems.
#include "core/text_ops.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/text_convert.h"

namespace tandrel {

// The copy frees the result from the lifetime of `text`, which the view alone still depends on.
Text trimSpaces(std::u16string_view text) { return Text(spaceTrimmedView(text)); }

std::u16string_view spaceTrimmedView(std::u16string_view text) {
    std::size_t first = text.find_first_not_of(u' ');
    // Empty and all-space texts end here, so the search for the last character below cannot fail.
    if (first == std::u16string_view::npos) return {};
    std::size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

std::vector<Text> splitAt(std::u16string_view text, char16_t separator) {
    std::vector<Text> parts;
    std::size_t begin = 0;
    while (true) {
        std::size_t at = text.find(separator, begin);
        // Empty parts are kept: "a,,b" gives "a", "" and "b", and "a," ends with an empty part.
        parts.emplace_back(text.substr(begin, at == std::u16string_view::npos ? at : at - begin));
        if (at == std::u16string_view::npos) return parts;
        begin = at + 1;
    }
}

void replaceAll(Text& text, std::u16string_view what, std::u16string_view with) {
    // An empty `what` would match at `from` without ever moving it on, and the loop would not end.
    std::size_t at = what.empty() ? Text::npos : text.find(what);
    if (at == Text::npos) return;
    Text result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (; at != Text::npos; at = text.find(what, from)) {
        result.append(text, from, at - from);
        result += with;
        from = at + what.size();
    }
    result.append(text, from, Text::npos);
    // `text` stays untouched until here because `what` may view it.
    text = std::move(result);
}

bool isPlainLiteral(std::u16string_view text) {
    // In `"a"b"` the search finds the quote at index 2, not the last index 4, so the text is
    // refused.
    return text.size() >= 2 && text.front() == u'"' && text.find(u'"', 1) == text.size() - 1;
}

Text decimalText(long long number) {
    std::string digits = std::to_string(number);
    return Text(digits.begin(), digits.end());
}

bool isOrdinaryFile(const Text& name) {
    std::error_code ec;
    // With `ec`, a failed lookup counts as false instead of throwing.
    return !name.empty() && std::filesystem::is_regular_file(toPath(name), ec);
}

}  // namespace tandrel
