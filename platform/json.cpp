// JSON parsing and writing, independent of the process locale.
#include "platform/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tandrel/value.h"

namespace tandrel::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

/// The length of the well-formed UTF-8 sequence at `at` of `s` whose first byte is above
/// 0x7F (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF); 0 when the bytes
/// there are not one.
std::size_t utf8SequenceLength(const std::string& s, std::size_t at) {
    auto byte = [&](std::size_t k) -> unsigned char {
        return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
    };
    unsigned char lead = byte(0);
    // The range the second byte must be in narrows for the leads of overlong forms, of
    // surrogates (0xED) and of code points above U+10FFFF (0xF4).
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(byte(k))) return 0;
    return length;
}

class Parser {
public:
    Parser(const std::string& text, const ParseOptions& options) : s_(text), options_(options) {}

    ParseResult document() {
        ParseResult result;
        auto v = value(0);
        skipSpace();
        result.values = values_;
        if (tooManyValues_)
            result.status = ParseResult::Status::tooManyValues;
        else if (v && i_ == s_.size())
            result = {ParseResult::Status::parsed, std::move(v), values_};
        return result;
    }

private:
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

    void skipSpace() {
        while (at(' ') || at('\t') || at('\n') || at('\r')) ++i_;
    }

    bool literal(std::string_view word) {
        if (s_.compare(i_, word.size(), word) != 0) return false;
        i_ += word.size();
        return true;
    }

    std::optional<Value> value(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        if (++values_ > options_.maxValues) {
            tooManyValues_ = true;
            return std::nullopt;
        }
        skipSpace();
        if (at('{')) return object(depth);
        if (at('[')) return array(depth);
        if (at('"')) {
            auto str = string();
            if (!str) return std::nullopt;
            return Value(std::move(*str));
        }
        if (literal("null")) return Value(nullptr);
        if (literal("true")) return Value(true);
        if (literal("false")) return Value(false);
        return number();
    }

    bool digits() {
        std::size_t from = i_;
        while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
        return i_ > from;
    }

    /// A minus sign, then 0 or a digit 1-9 and more digits (no other leading zero), then a
    /// fraction and an exponent, each with at least one digit.
    std::optional<Value> number() {
        std::size_t start = i_;
        if (at('-')) ++i_;
        if (at('0'))
            ++i_;
        else if (!digits())
            return std::nullopt;
        if (at('.')) {
            ++i_;
            if (!digits()) return std::nullopt;
        }
        if (at('e') || at('E')) {
            ++i_;
            if (at('+') || at('-')) ++i_;
            if (!digits()) return std::nullopt;
        }
        return Value(Number{s_.substr(start, i_ - start)});
    }

    std::optional<unsigned> hex4() {
        if (i_ + 4 > s_.size()) return std::nullopt;
        unsigned v = 0;
        auto read = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, v, 16);
        if (read.ptr != s_.data() + i_ + 4) return std::nullopt;
        i_ += 4;
        return v;
    }

    /// The escape after a backslash, as UTF-8, appended to `out`; false when it is not one.
    bool escape(std::string& out) {
        if (i_ >= s_.size()) return false;
        switch (s_[i_++]) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        auto unit = hex4();
        if (!unit) return false;
        // A high surrogate escape pairs with a low one right after it; a lone surrogate
        // becomes U+FFFD when the text is written as UTF-8.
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
        return true;
    }

    /// The length of the run of plain characters at the reading position (printable ASCII
    /// other than a double quote and a backslash), copied into a text in one piece.
    std::size_t plainRun() const {
        const char* from = s_.data() + i_;
        const char* end = s_.data() + s_.size();
        const char* at = from;
        while (at < end) {
            auto c = static_cast<unsigned char>(*at);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++at;
        }
        return static_cast<std::size_t>(at - from);
    }

    std::optional<std::string> string() {
        ++i_;
        std::string out;
        // Room for the text up to the next double quote, which usually ends it: a text grown
        // character by character would keep up to twice the memory it needs.
        std::size_t quote = s_.find('"', i_);
        if (quote != std::string::npos) out.reserve(quote - i_);
        while (i_ < s_.size()) {
            auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c < 0x20) return std::nullopt;
            if (c == '\\') {
                ++i_;
                if (!escape(out)) return std::nullopt;
            } else if (c < 0x80) {
                std::size_t plain = plainRun();
                out.append(s_, i_, plain);
                i_ += plain;
            } else {
                std::size_t length = utf8SequenceLength(s_, i_);
                if (length == 0) return std::nullopt;
                out.append(s_, i_, length);
                i_ += length;
            }
        }
        return std::nullopt;
    }

    /// After an element of an array or object: true at a ",", false at `close`, nothing else.
    std::optional<bool> another(char close) {
        skipSpace();
        if (at(',') || at(close)) return s_[i_++] == ',';
        return std::nullopt;
    }

    std::optional<Value> array(int depth) {
        ++i_;
        Array items;
        skipSpace();
        if (at(']')) {
            ++i_;
            return Value(std::move(items));
        }
        while (true) {
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
            auto more = another(']');
            if (!more) return std::nullopt;
            if (!*more) return Value(std::move(items));
        }
    }

    std::optional<Value> object(int depth) {
        ++i_;
        Object members;
        skipSpace();
        if (at('}')) {
            ++i_;
            return Value(std::move(members));
        }
        while (true) {
            skipSpace();
            if (!at('"')) return std::nullopt;
            auto key = string();
            if (!key) return std::nullopt;
            skipSpace();
            if (!at(':')) return std::nullopt;
            ++i_;
            skipSpace();
            std::size_t written = i_;
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            if (options_.onMember)
                options_.onMember(depth, *key, std::string_view(s_).substr(written, i_ - written));
            members.emplace_back(std::move(*key), std::move(*v));
            auto more = another('}');
            if (!more) return std::nullopt;
            if (!*more) return Value(std::move(members));
        }
    }

    const std::string& s_;
    const ParseOptions& options_;
    std::size_t i_ = 0;
    std::size_t values_ = 0;
    bool tooManyValues_ = false;
};

/// Whole numbers below this are written with all their digits, which a double holds exactly.
constexpr double kWholeDigitsBelow = 1e15;
/// Digits that tell every double apart.
constexpr int kRoundTripDigits = 17;

std::string numberText(double d) {
    char buffer[32];
    std::to_chars_result written;
    if (d == std::floor(d) && std::fabs(d) < kWholeDigitsBelow)
        written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(d));
    else
        written = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general,
                                kRoundTripDigits);
    return std::string(buffer, written.ptr);
}

}  // namespace

std::optional<double> Number::value() const {
    double d = 0;
    auto read = std::from_chars(text.data(), text.data() + text.size(), d);
    if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return std::nullopt;
    return d;
}

Value::Value(double d) {
    if (std::isfinite(d)) data = Number{numberText(d)};
}

Value::Value(int i) : data(Number{std::to_string(i)}) {}

const Value* Value::member(const std::string& key) const {
    if (const Object* o = object())
        for (const auto& [k, v] : *o)
            if (k == key) return &v;
    return nullptr;
}

std::optional<Value> parse(const std::string& text) {
    return Parser(text, ParseOptions{}).document().value;
}

ParseResult parse(const std::string& text, const ParseOptions& options) {
    return Parser(text, options).document();
}

namespace {

// Appends `text` as a quoted JSON string to `out`.
void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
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
    out += '"';
}

}  // namespace

// One buffer for the whole text, so that writing a large value holds no copies of its parts.
void writeTo(std::string& out, const Value& value) {
    struct Writer {
        std::string& out;
        void operator()(std::nullptr_t) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(const Number& n) const { out += n.text; }
        void operator()(const std::string& s) const { appendQuoted(out, s); }
        void operator()(const Array& a) const {
            out += '[';
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (i) out += ',';
                writeTo(out, a[i]);
            }
            out += ']';
        }
        void operator()(const Object& o) const {
            out += '{';
            for (std::size_t i = 0; i < o.size(); ++i) {
                if (i) out += ',';
                appendQuoted(out, o[i].first);
                out += ':';
                writeTo(out, o[i].second);
            }
            out += '}';
        }
    };
    std::visit(Writer{out}, value.data);
}

std::string quote(const std::string& text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

std::string write(const Value& value) {
    std::string out;
    writeTo(out, value);
    return out;
}

}  // namespace tandrel::json
