// JSON parsing and writing as the host protocol and the UI log use them.
#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "decimal_comma_locale.h"

namespace tandrel::json {
namespace {

// Checks the JSON parser against text that must be accepted, refused or limited, and the writer
// against the exact bytes it should give. Many tests go through both, parsing a text and writing
// the value again. Numbers are held as their text and turned into a double only on request, so
// precision and range are tested apart from the round trip. The last tests use ParseOptions to
// limit the number of values and to listen to members as they are parsed.
TEST(Json, RoundTrips) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":[1,-2.5,"x\ny",null,true,false],"b":{}})",
         R"({"a":[1,-2.5,"x\ny",null,true,false],"b":{}})"},
        {R"(["\u00e3\ud83d\ude00","\"\\"])", "[\"\xC3\xA3\xF0\x9F\x98\x80\",\"\\\"\\\\\"]"},
        {" [ 1 ,\t2 ]\r\n", "[1,2]"},
        {"\"\xC3\xA3\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"",
         "\"\xC3\xA3\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\""},
    };
    for (const auto& [text, written] : cases) {
        auto v = parse(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(write(*v), written);
    }
}

TEST(Json, NumbersGoOutWithTheTextTheyCameWith) {
    // Several of these would change if they went through a double: 9007199254740993 is 2^53 + 1
    // and would lose its last digit, 1e400 would overflow, and 1.50 would lose its zero.
    const char* numbers[] = {"0",           "-0",
                             "12345678901", "9007199254740993",
                             "1.50",        "1E+2",
                             "1e400",       "-2.5e-400",
                             "0.000",       "123456789012345678901234567890"};
    for (const char* text : numbers) {
        auto v = parse(text);
        ASSERT_TRUE(v && v->number()) << text;
        EXPECT_EQ(write(*v), text);
    }
}

// What JSON allows and what it does not, with an independent parser as a second opinion.
TEST(Json, AcceptsExactlyWhatJsonAllows) {
    // The byte cases cover malformed UTF-8: overlong forms (C0 80, E0 9F BF), a cut sequence (C3),
    // an encoded surrogate (ED A0 80) and a code point above U+10FFFF (F4 90 80 80). Texts with a
    // NUL byte give their length, since the string would otherwise end there. The literal after
    // the byte order mark is split because \xBF1 would be read as one escape.
    const std::pair<std::string, bool> cases[] = {
        {"0", true},
        {"-0", true},
        {"01", false},
        {"-01", false},
        {"00", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"1e", false},
        {"1e+", false},
        {"-", false},
        {"0x10", false},
        {"NaN", false},
        {"Infinity", false},
        {"1.5e-3", true},
        {"-0.0E+00", true},
        {"", false},
        {" ", false},
        {"{", false},
        {"[1,]", false},
        {"{\"a\"}", false},
        {"{\"a\":1,}", false},
        {"{1:2}", false},
        {"[1] 2", false},
        {"\"\\x\"", false},
        {"\"\\u12\"", false},
        {"\"\\u+123\"", false},
        {"\"\\u-123\"", false},
        {"\"a\nb\"", false},
        {"\"a\tb\"", false},
        {"\"\\t\\/\"", true},
        {"'a'", false},
        {"nul", false},
        {"nullx", false},
        {"True", false},
        {"\"\x7F\"", true},
        {"\"\xFF\"", false},
        {"\"\xC0\x80\"", false},
        {"\"\xC3\"", false},
        {"\"\xE0\x9F\xBF\"", false},
        {"\"\xED\xA0\x80\"", false},
        {"\"\xF4\x90\x80\x80\"", false},
        {"\"\xF0\x90\x80\x80\"", true},
        {"\"\xEF\xBF\xBF\"", true},
        {"\xEF\xBB\xBF"
         "1",
         false},
        {"1\v", false},
        {std::string("\"a\0b\"", 5), false},
        {std::string("1\0", 2), false},
    };
    for (const auto& [text, allowed] : cases) {
        EXPECT_EQ(parse(text).has_value(), allowed) << text;
        // The other parser skips a byte order mark, which a JSON text must not begin with, and
        // ends the text at a NUL byte, which JSON allows nowhere.
        if (text.rfind("\xEF\xBB\xBF", 0) != 0 && text.find('\0') == std::string::npos) {
            EXPECT_EQ(nlohmann::json::accept(text), allowed) << text;
        }
    }
}

TEST(Json, NestingAtTheLimitAndOnePast) {
    // Gives depth arrays inside one another. With kMaxDepth + 1 of them the innermost is at depth
    // kMaxDepth, the deepest allowed.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse(nested(kMaxDepth + 1)));  // the outermost array is at depth 0
    EXPECT_FALSE(parse(nested(kMaxDepth + 2)));
}

TEST(Json, LoneSurrogateEscapeBecomesReplacementCharacter) {
    for (const char* text : {R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")"}) {
        auto v = parse(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(v->string()->substr(0, 3), "\xEF\xBF\xBD") << text;
    }
}

TEST(Json, NumberValues) {
    // A number too large or too small for a double has no value at all, rather than infinity or
    // zero. One that merely lacks precision is rounded: 9007199254740993 gives 9007199254740992.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"1.5", 1.5},
        {"-3", -3},
        {"1E2", 100},
        {"9007199254740993", 9007199254740992.0},
        {"1e400", std::nullopt},
        {"1e-400", std::nullopt}};
    for (const auto& [text, value] : cases) EXPECT_EQ(Number{text}.value(), value) << text;
}

TEST(Json, DoublesWrittenWithAPointInEveryLocale) {
    // Seventeen significant digits are enough to get the same double back, hence the long form of
    // 0.1. JSON has no infinity or NaN, so both become null.
    const std::pair<double, const char*> cases[] = {
        {3, "3"},
        {-2.5, "-2.5"},
        {0.1, "0.10000000000000001"},
        {1e20, "1e+20"},
        {123456789012345.0, "123456789012345"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"}};
    // Stays in force to the end of the test, so the parsing of 2.25 below is covered as well as
    // the writing.
    testing::DecimalCommaLocale locale;
    for (auto [number, text] : cases) EXPECT_EQ(write(Value(number)), text) << number;
    EXPECT_EQ(parse("2.25")->number()->value(), 2.25);
}

TEST(Json, ControlCharactersAreEscaped) {
    EXPECT_EQ(quote(std::string("a\x01\r\t", 4)), R"("a\u0001\r\t")");
}

// Every value counts one, the text's own included; the limit holds at its value, not one past.
TEST(Json, ValuesAreCountedAndLimited) {
    // Member names are not counted: {"a":{"b":[true]}} has two objects, an array and true, so 4.
    // With a limit of 3 the reported count is 4, the value that went over included.
    const struct {
        const char* text;
        std::size_t maxValues;
        ParseResult::Status status;
        std::size_t values;
    } cases[] = {
        {"[]", 1, ParseResult::Status::parsed, 1},
        {"[1,\"a\",null]", 4, ParseResult::Status::parsed, 4},
        {"[1,\"a\",null]", 3, ParseResult::Status::tooManyValues, 4},
        {R"({"a":{"b":[true]}})", 4, ParseResult::Status::parsed, 4},
        {R"({"a":{"b":[true]}})", 3, ParseResult::Status::tooManyValues, 4},
        {"[1,", 10, ParseResult::Status::notJson, 0},
    };
    for (const auto& c : cases) {
        ParseOptions options;
        options.maxValues = c.maxValues;
        ParseResult result = parse(c.text, options);
        EXPECT_EQ(result.status, c.status) << c.text;
        // For text that is not JSON no particular count is promised, so the 0 in that case is not
        // compared.
        if (c.status != ParseResult::Status::notJson) {
            EXPECT_EQ(result.values, c.values) << c.text;
        }
        EXPECT_EQ(result.value.has_value(), c.status == ParseResult::Status::parsed) << c.text;
    }
}

TEST(Json, MembersAreReportedWithTheirTextAsWritten) {
    std::vector<std::string> seen;
    ParseOptions options;
    options.onMember = [&](int depth, const std::string& name, std::string_view written) {
        seen.push_back(std::to_string(depth) + " " + name + " " + std::string(written));
    };
    ASSERT_EQ(parse(R"([{"id" : "\ud800" ,"p":{"id":1e2}}, {"id":[ 1 ]}])", options).status,
              ParseResult::Status::parsed);
    EXPECT_EQ(seen, (std::vector<std::string>{R"(1 id "\ud800")", "2 id 1e2", R"(1 p {"id":1e2})",
                                              "1 id [ 1 ]"}));
}

}  // namespace
}  // namespace tandrel::json
