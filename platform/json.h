// A small JSON value with a strict parser and a writer, for the UI log and the host protocol.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tandrel::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

/// A JSON number kept as its JSON text, so that a number read goes out exactly as it came in
/// (one above 2^53 or beyond the range of a double included). Numbers are read and written
/// with a decimal point whatever the process locale.
struct Number {
    std::string text;

    /// The nearest double; nothing when the number is beyond the range of a double.
    std::optional<double> value() const;
    bool operator==(const Number&) const = default;
};

/// A JSON value; strings are UTF-8.
struct Value {
    std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> data = nullptr;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    /// A finite `d` as a number (whole numbers below 10^15 with their digits, others with 17
    /// significant digits); null for infinity and NaN, which JSON cannot write.
    Value(double d);
    Value(int i);
    Value(Number n) : data(std::move(n)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
    const bool* boolean() const { return std::get_if<bool>(&data); }
    const Number* number() const { return std::get_if<Number>(&data); }
    const std::string* string() const { return std::get_if<std::string>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }
    const Object* object() const { return std::get_if<Object>(&data); }
    /// The first member `key` of an object, or nullptr.
    const Value* member(const std::string& key) const;
};

/// Parses one JSON text (RFC 8259: UTF-8, surrounding white space allowed, no byte order
/// mark); empty when it is not one, nesting deeper than kMaxDepth included. An escaped
/// surrogate without its partner becomes U+FFFD.
std::optional<Value> parse(const std::string& text);

/// What parse() may be asked besides the value.
struct ParseOptions {
    /// A text holding more values than this is refused (every number, string, literal, array
    /// and object counts one), so that a reader can bound the memory of what it keeps.
    std::size_t maxValues = std::numeric_limits<std::size_t>::max();
    /// Called with each member of an object as it is read: the object's depth (0 for the
    /// text's own object, 1 for an object inside it or inside the text's own array), the
    /// member's name, and its value's text exactly as written.
    std::function<void(int depth, const std::string& name, std::string_view written)> onMember;
};

/// What parse() made of a text under its options.
struct ParseResult {
    enum class Status { parsed, notJson, tooManyValues };
    Status status = Status::notJson;
    /// The value, when parsed.
    std::optional<Value> value;
    /// The values read: all of the text's when parsed.
    std::size_t values = 0;
};
ParseResult parse(const std::string& text, const ParseOptions& options);
/// Writes `value` on one line, with no spaces; numbers as their text.
std::string write(const Value& value);
/// Appends `value` to `out` as write() writes it.
void writeTo(std::string& out, const Value& value);
/// `text` as a quoted JSON string.
std::string quote(const std::string& text);

/// Arrays and objects nested deeper than this are refused, so that a hostile request cannot
/// exhaust the stack of the recursive parser.
inline constexpr int kMaxDepth = 256;

}  // namespace tandrel::json
