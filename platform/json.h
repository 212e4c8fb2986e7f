// A small JSON value with a parser and a writer, for the UI log and the host protocol.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tandrel::json {

struct Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

/// A JSON value; strings are UTF-8.
struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data = nullptr;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(double d) : data(d) {}
    Value(int i) : data(static_cast<double>(i)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(data); }
    const std::string* string() const { return std::get_if<std::string>(&data); }
    const double* number() const { return std::get_if<double>(&data); }
    const Array* array() const { return std::get_if<Array>(&data); }
    const Object* object() const { return std::get_if<Object>(&data); }
    /// The member `key` of an object, or nullptr.
    const Value* member(const std::string& key) const;
};

/// Parses one JSON text; empty on a syntax error (nesting deeper than 256 included).
std::optional<Value> parse(const std::string& text);
/// Writes `value` on one line, with no spaces.
std::string write(const Value& value);
/// `text` as a quoted JSON string.
std::string quote(const std::string& text);

}  // namespace tandrel::json
