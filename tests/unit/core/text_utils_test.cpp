// The literal-safe text utilities: Replace2, Replace3, CountChar and InStr2.
#include <gtest/gtest.h>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

class TextUtils : public ::testing::Test {
protected:
    testing::RecordingPlatform platform;
    MainT engine{platform};
};

struct Replace2Case {
    const char16_t* expression;
    const char16_t* find;
    const char16_t* replaceWith;
    int16_t start;
    int16_t count;
    const char16_t* expected;
};

void expectReplace2(MainT& engine, const Replace2Case& c) {
    EXPECT_EQ(engine.Replace2(c.expression, c.find, c.replaceWith, c.start, c.count), c.expected)
        << toUtf8(c.expression) << " / " << toUtf8(c.find) << " from " << c.start;
}

TEST_F(TextUtils, Replace2LeavesLiteralsAlone) {
    const Replace2Case cases[] = {
        {u"a=\"b=c\"", u"=", u"+", 0, 0, u"a+\"b=c\""},
        {u"x,y,\"p,q\"", u",", u";", 0, 0, u"x;y;\"p,q\""},
        {u"a=b=c", u"=", u"+", 0, 1, u"a+b=c"},
        {u"abcabc", u"b", u"X", 3, 0, u"caXc"},
        {u"x = \"a b", u" ", u"", 0, 0, u"x=\"a b"},
        {u"", u"a", u"b", 0, 0, u""},
        {u"abc", u"", u"X", 0, 0, u"abc"},
        {u"abc", u"", u"X", 2, 0, u"bc"},
        {u"abc", u"b", u"X", 4, 0, u""},
        {u"abc", u"b", u"X", 3, 0, u"c"},
        {u"aaaa", u"aa", u"b", 0, 0, u"bb"},
        {u"a-a-a-a", u"a", u"b", 0, 2, u"b-b-a-a"},
        {u"a-a", u"a", u"b", 0, -5, u"b-b"},
        {u"\"\"", u"\"", u"'", 0, 0, u"''"},
        {u"\"x\" & \"y\"", u"&", u"+", 0, 0, u"\"x\" + \"y\""},
    };
    for (const auto& c : cases) expectReplace2(engine, c);
}

// Start counts positions in the protected form, where each literal's contents stand as a
// placeholder "„†k†„"; a start inside a placeholder still gives the literal's whole contents.
TEST_F(TextUtils, Replace2StartCountsProtectedPositions) {
    const Replace2Case cases[] = {
        // "„†1†„" takes positions 2 to 6, so position 8 is the space before the first x.
        {u"\"ab\" x x", u"x", u"y", 8, 0, u" y y"},
        {u"\"ab\" x x", u"x", u"y", 7, 0, u"\" y y"},
        {u"\"ab\" x x", u"x", u"y", 4, 0, u"ab\" y y"},
    };
    for (const auto& c : cases) expectReplace2(engine, c);
}

// Digits, placeholder characters and placeholder-like text can never change a literal.
TEST_F(TextUtils, Replace2NeverTouchesPlaceholders) {
    const Replace2Case cases[] = {
        {u"x = \"abc\" + 1", u"1", u"2", 0, 0, u"x = \"abc\" + 2"},
        {u"\"a\"\"b\"", u"2", u"X", 0, 0, u"\"a\"\"b\""},
        {u"\"abc\"", u"†", u"X", 0, 0, u"\"abc\""},
        {u"„†1†„ & \"z\"", u"&", u"+", 0, 0, u"„†1†„ + \"z\""},
        {u"\"„†2†„\" & \"q\"", u"&", u"+", 0, 0, u"\"„†2†„\" + \"q\""},
        {u"a", u"a", u"„†1†„", 0, 0, u"„†1†„"},
    };
    for (const auto& c : cases) expectReplace2(engine, c);
}

TEST_F(TextUtils, Replace2NegativeStartFails) {
    EXPECT_THROW(engine.Replace2(u"abc", u"b", u"X", -1, 0), Failure);
}

struct Replace3Case {
    const char16_t* expression;
    const char16_t* what;
    const char16_t* replaceWith;
    const char16_t* expected;
};

void expectReplace3(MainT& engine, const Replace3Case& c) {
    Value result = engine.Replace3(c.expression, c.what, c.replaceWith);
    EXPECT_TRUE(result.isText());
    EXPECT_EQ(result.textForm(), c.expected) << toUtf8(c.expression) << " / " << toUtf8(c.what);
}

TEST_F(TextUtils, Replace3WholeWordsOutsideLiterals) {
    const Replace3Case cases[] = {
        {u"se x se", u"se", u"if", u"if x if"},
        {u"sex = base", u"se", u"if", u"sex = base"},
        {u"x$ + x", u"x", u"x%", u"x$ + x%"},
        {u"y = LIMITE + LIMITE", u"LIMITE", u"10", u"y = 10 + 10"},
        {u"a", u"a", u"b", u"b"},
        {u"\"and\" and x", u"and", u".and.", u"\"and\" .and. x"},
        {u"abc", u"", u"X", u"abc"},
        {u"", u"a", u"b", u""},
        {u"a.b(a)", u"a", u"c", u"c.b(c)"},
        {u"a_b a", u"a", u"c", u"a_b c"},
        {u"x x", u"x", u"x x", u"x x x x"},
        {u"xx x", u"x", u"", u"xx "},
        // After an empty replacement the character before the next match is the one that
        // preceded the removed word.
        {u"a a", u"a", u"", u" "},
    };
    for (const auto& c : cases) expectReplace3(engine, c);
}

// A replacement containing quotes goes in where the word stood; it neither pairs with the
// quotes around it nor is searched again, and the line's own literals come back unchanged.
TEST_F(TextUtils, Replace3QuotedReplacementInPlace) {
    const Replace3Case cases[] = {
        {u"x$ = a$ & SEP & b$ & SEP & c$", u"SEP", u"\" - \"",
         u"x$ = a$ & \" - \" & b$ & \" - \" & c$"},
        {u"x$ = \"SEP\" & SEP & \"<\" & SEP", u"SEP", u"\"|\"",
         u"x$ = \"SEP\" & \"|\" & \"<\" & \"|\""},
        {u"x$ = SEP & SEP", u"SEP", u"\"SEP\"", u"x$ = \"SEP\" & \"SEP\""},
        {u"x$ = Q & Q & Q", u"Q", u"\"", u"x$ = \" & \" & \""},
    };
    for (const auto& c : cases) expectReplace3(engine, c);
}

// A `what` of digits only would match the number inside a placeholder; it never does.
TEST_F(TextUtils, Replace3DigitWordsNeverReachLiterals) {
    const Replace3Case cases[] = {
        {u"x = \"abc\" + 1", u"1", u"2", u"x = \"abc\" + 2"},
        {u"x$ = \"a\" & \"b\" & 2", u"2", u"\"two\"", u"x$ = \"a\" & \"b\" & \"two\""},
        {u"\"open", u"1", u"X", u"\"open"},
        {u"\"\" 1", u"1", u"X", u"\"\" X"},
    };
    for (const auto& c : cases) expectReplace3(engine, c);
}

struct CountCase {
    const char16_t* linha;
    const char16_t* ch;
    double expected;
};

TEST_F(TextUtils, CountCharOutsideLiterals) {
    const CountCase cases[] = {
        {u"(\"(\")", u"(", 1}, {u"\"a\" \"b", u"\"", 3}, {u"(a(b)c)", u"(", 2},
        {u"(a(b)c)", u")", 2}, {u"\"(((", u"(", 0},      {u"aaa", u"aa", 0},
        {u"aaa", u"", 0},      {u"", u"a", 0},           {u"a\"a\"a", u"a", 2},
    };
    for (const auto& c : cases) {
        Text linha = c.linha;
        Text ch = c.ch;
        Value n = engine.CountChar(linha, ch);
        EXPECT_TRUE(n.isNumber());
        EXPECT_EQ(n.numberValue(), c.expected) << toUtf8(c.linha) << " / " << toUtf8(c.ch);
        EXPECT_EQ(linha, c.linha);
        EXPECT_EQ(ch, c.ch);
    }
}

struct InStrCase {
    const char16_t* string1;
    const char16_t* string2;
    bool expected;
};

TEST_F(TextUtils, InStr2FindsAnyPart) {
    const InStrCase cases[] = {
        {u"abc", u"x,b", true},  {u"abc", u"", false},    {u"abc", u"x,", true},
        {u"abc", u",x", true},   {u"abc", u"x,,y", true}, {u"", u"x,", false},
        {u"abc", u"x,y", false}, {u"a b", u" b", true},   {u"\"b\"", u"b", true},
        {u"abc", u"ABC", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.InStr2(c.string1, c.string2), c.expected)
            << toUtf8(c.string1) << " / " << toUtf8(c.string2);
    }
}

// Positions are 16-bit: texts up to 32767 characters work, longer ones are a run-time failure.
TEST_F(TextUtils, TextLengthLimit) {
    constexpr std::size_t kLongest = 32767;
    Text atLimit(kLongest - 1, u'a');
    atLimit += u'b';
    Text pastLimit = atLimit + u'b';
    EXPECT_EQ(engine.Replace2(atLimit, u"b", u"c").back(), u'c');
    EXPECT_EQ(engine.Replace3(atLimit, u"b", u"c").textForm(), atLimit);
    EXPECT_TRUE(engine.InStr2(atLimit, u"b"));
    Text b = u"b";
    EXPECT_EQ(engine.CountChar(atLimit, b).numberValue(), 1);

    EXPECT_THROW(engine.Replace2(pastLimit, u"b", u"c"), Failure);
    EXPECT_THROW(engine.Replace3(pastLimit, u"b", u"c"), Failure);
    EXPECT_THROW(engine.InStr2(pastLimit, u"b"), Failure);
    EXPECT_THROW(engine.CountChar(pastLimit, b), Failure);
}

}  // namespace
}  // namespace tandrel
