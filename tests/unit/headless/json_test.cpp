// JSON parsing and writing as the host protocol and the UI log use them.
#include "json.h"

#include <gtest/gtest.h>

namespace tandrel::json {
namespace {

TEST(Json, RoundTrips) {
    const char* texts[] = {
        R"({"a":[1,-2.5,"x\ny",null,true,false],"b":{}})",
        R"(["\u00e3\ud83d\ude00","\"\\"])",
        R"(12345678901)",
    };
    const char* written[] = {
        R"({"a":[1,-2.5,"x\ny",null,true,false],"b":{}})",
        "[\"\xC3\xA3\xF0\x9F\x98\x80\",\"\\\"\\\\\"]",
        "12345678901",
    };
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        auto v = parse(texts[i]);
        ASSERT_TRUE(v) << texts[i];
        EXPECT_EQ(write(*v), written[i]);
    }
}

TEST(Json, RejectsMalformedAndTooDeepTexts) {
    const std::string bad[] = {
        "",    "{",        "[1,]",  "{\"a\"}",      "\"\\x\"",
        "01x", "\"a\nb\"", "[1] 2", "\"\\ud800\"x", std::string(300, '[') + std::string(300, ']')};
    for (const auto& text : bad) EXPECT_FALSE(parse(text)) << text;
    EXPECT_TRUE(parse(std::string(200, '[') + std::string(200, ']')));
}

TEST(Json, LoneSurrogateEscapeBecomesReplacementCharacter) {
    auto v = parse(R"("\ud800")");
    ASSERT_TRUE(v);
    // These three bytes are U+FFFD in UTF-8.
    EXPECT_EQ(*v->string(), "\xEF\xBF\xBD");
}

TEST(Json, ControlCharactersAreEscaped) {
    EXPECT_EQ(quote(std::string("a\x01\r\t", 4)), R"("a\u0001\r\t")");
}

}  // namespace
}  // namespace tandrel::json
