// JSON parsing and writing.
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tandrel/value.h"

namespace tandrel::json {
namespace {

/// Nesting deeper than this is refused, so that a hostile request cannot exhaust the stack.
constexpr int kMaxDepth = 256;

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    std::optional<Value> document() {
        auto v = value(0);
        skipSpace();
        if (!v || i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    void skipSpace() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    bool literal(const char* word) {
        std::string w(word);
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }

    std::optional<Value> value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        skipSpace();
        if (i_ >= s_.size()) return std::nullopt;
        char c = s_[i_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') {
            auto str = string();
            if (!str) return std::nullopt;
            return Value(std::move(*str));
        }
        if (literal("null")) return Value(nullptr);
        if (literal("true")) return Value(true);
        if (literal("false")) return Value(false);
        return number();
    }

    std::optional<Value> number() {
        std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        auto digits = [&] {
            std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ > from;
        };
        if (!digits()) return std::nullopt;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return std::nullopt;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return std::nullopt;
        }
        return Value(std::strtod(s_.substr(start, i_ - start).c_str(), nullptr));
    }

    std::optional<unsigned> hex4() {
        if (i_ + 4 > s_.size()) return std::nullopt;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<unsigned>(c - 'A' + 10);
            else
                return std::nullopt;
        }
        return v;
    }

    std::optional<std::string> string() {
        ++i_;
        std::string out;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto unit = hex4();
                    if (!unit) return std::nullopt;
                    // A high surrogate escape pairs with a low one right after it; a lone
                    // surrogate becomes U+FFFD when the text is written as UTF-8.
                    std::u16string units(1, static_cast<char16_t>(*unit));
                    if (*unit >= 0xD800 && *unit <= 0xDBFF && s_.compare(i_, 2, "\\u") == 0) {
                        std::size_t back = i_;
                        i_ += 2;
                        auto low = hex4();
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                            units += static_cast<char16_t>(*low);
                        else
                            i_ = back;
                    }
                    out += toUtf8(units);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<Value> array(int depth) {
        ++i_;
        Array items;
        skipSpace();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return Value(std::move(items));
        }
        while (true) {
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
            skipSpace();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return Value(std::move(items));
            }
            return std::nullopt;
        }
    }

    std::optional<Value> object(int depth) {
        ++i_;
        Object members;
        skipSpace();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return Value(std::move(members));
        }
        while (true) {
            skipSpace();
            if (i_ >= s_.size() || s_[i_] != '"') return std::nullopt;
            auto key = string();
            if (!key) return std::nullopt;
            skipSpace();
            if (i_ >= s_.size() || s_[i_] != ':') return std::nullopt;
            ++i_;
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            members.emplace_back(std::move(*key), std::move(*v));
            skipSpace();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                return Value(std::move(members));
            }
            return std::nullopt;
        }
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

std::string writeNumber(double d) {
    if (!std::isfinite(d)) return "null";
    char buffer[32];
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", d);
    else
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

}  // namespace

const Value* Value::member(const std::string& key) const {
    if (const Object* o = object())
        for (const auto& [k, v] : *o)
            if (k == key) return &v;
    return nullptr;
}

std::optional<Value> parse(const std::string& text) { return Parser(text).document(); }

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string write(const Value& value) {
    struct Writer {
        std::string operator()(std::nullptr_t) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(double d) const { return writeNumber(d); }
        std::string operator()(const std::string& s) const { return quote(s); }
        std::string operator()(const Array& a) const {
            std::string out = "[";
            for (std::size_t i = 0; i < a.size(); ++i) out += (i ? "," : "") + write(a[i]);
            return out + "]";
        }
        std::string operator()(const Object& o) const {
            std::string out = "{";
            for (std::size_t i = 0; i < o.size(); ++i)
                out += (i ? "," : "") + quote(o[i].first) + ":" + write(o[i].second);
            return out + "}";
        }
    };
    return std::visit(Writer{}, value.data);
}

}  // namespace tandrel::json
