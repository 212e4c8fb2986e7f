// The Numeric library: its entries, argument counts, random numbers and failures.
#include <cmath>

#include "lib/random_sequence.h"
#include "library_test_support.h"

namespace tandrel::testing {
namespace {

class NumericLibrary : public LibraryTest {
protected:
    // Gives the text form of a call's result, so a text comes back in its quotes and a number
    // without them.
    Text call(const Text& text) { return engine.Execute_Numeric(text).textForm(); }
};

// The root of 2 is 1.41421356237309..., and its text is rounded rather than cut, hence the ending
// 731. toString evaluates its argument first, so 1+2 gives the text "3". Empty parentheses are an
// entry of their own giving 0, but a space between them makes the call unknown.
TEST_F(NumericLibrary, EntriesCountsAndMessages) {
    checkCases(
        {
            {u"Numeric.()", u"0", {}},
            {u"Numeric.sqr(16)", u"4", {}},
            {u"Numeric.sqr(2)", u"1.4142135623731", {}},
            {u"Numeric.sqr(0)", u"0", {}},
            {u"Numeric.sqr(2.25)", u"1.5", {}},
            {u"Numeric.toString(12)", u"\"12\"", {}},
            {u"Numeric.toString(\"ab\")", u"\"ab\"", {}},
            {u"Numeric.toString(1+2)", u"\"3\"", {}},
            {u"Numeric.rnd(1" + kSep + u"2)",
             u"",
             {u"Argumentos inválidos: 'Numeric.rnd(1" + kSep + u"2)'"}},
            {u"Numeric.sqr()", u"", {u"Argumentos inválidos: 'Numeric.sqr()'"}},
            {u"Numeric.toString()", u"", {u"Argumentos inválidos: 'Numeric.toString()'"}},
            {u"Numeric.random()", u"\"#ERROR#\"", {u"Método não existente: Numeric.random()"}},
            {u"Numeric.( )", u"\"#ERROR#\"", {u"Método não existente: Numeric.( )"}},
        },
        [&](const Text& text) { return engine.Execute_Numeric(text); });
}

// The two kinds of mistake differ in title but share style 16. The events are read by position, so
// the order of the two calls matters.
TEST_F(NumericLibrary, MessagesCarryTheirTitlesAndErrorIcon) {
    call(u"Numeric.sqr()");
    call(u"Numeric.nope()");
    ASSERT_EQ(platform.events.size(), 2u);
    EXPECT_EQ(u8(platform.events[0].title), "Tandrel Error");
    EXPECT_EQ(u8(platform.events[1].title), "Erro");
    EXPECT_EQ(platform.events[0].style, 16);
    EXPECT_EQ(platform.events[1].style, 16);
}

// "1E300" is a readable number, but beyond the range of a single. All four calls throw instead of
// showing a box.
TEST_F(NumericLibrary, UnreadableOrNegativeArgumentsAreRunTimeFailures) {
    checkFailures({{u"Numeric.sqr(-1)", "negative"},
                   {u"Numeric.sqr(\"abc\")", "abc"},
                   {u"Numeric.rnd(\"abc\")", "abc"},
                   {u"Numeric.rnd(\"1E300\")", "single-precision"}},
                  [&](const Text& text) { return call(text); });
    EXPECT_TRUE(boxes().empty());
}

// Counts the significant digits of a number text such as "0.1234567" or "5.960464E-08".
int significantDigits(const std::string& text) {
    // Without an "E", find gives npos and substr keeps the whole text. The exponent's digits must
    // not be counted.
    std::string mantissa = text.substr(0, text.find('E'));
    // Starting at the first non-zero digit skips leading zeros: "0.05" counts 1 and "5.960464E-08"
    // counts 7. For "0" nothing is found, the loop does not run and the count is 0.
    std::size_t first = mantissa.find_first_of("123456789");
    int count = 0;
    for (std::size_t i = first; i < mantissa.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(mantissa[i]))) ++count;
    return count;
}

TEST_F(NumericLibrary, RandomNumbersAreUnitRangeSinglesOfAtMostSevenDigits) {
    for (int i = 0; i < 200; ++i) {
        std::string text = u8(call(u"Numeric.rnd()"));
        double v = std::stod(text);
        EXPECT_GE(v, 0.0) << text;
        EXPECT_LT(v, 1.0) << text;
        EXPECT_LE(significantDigits(text), 7) << text;
    }
}

// The order of calls is the test: each one moves, repeats or restarts a single sequence. A
// negative argument restarts it, the same one giving the same number again, and zero repeats the
// last number drawn.
TEST_F(NumericLibrary, NegativeRestartsZeroRepeatsAndTheSequenceIsSharedByEngines) {
    Text first = call(u"Numeric.rnd(-1)");
    Text next = call(u"Numeric.rnd()");
    EXPECT_EQ(u8(call(u"Numeric.rnd(0)")), u8(next));
    EXPECT_EQ(u8(call(u"Numeric.rnd(-1)")), u8(first));

    // The second engine goes on from the restart made by the first, so it draws `next`; the first
    // engine's rnd(0) then repeats that number.
    RecordingPlatform otherPlatform;
    MainT other(otherPlatform);
    EXPECT_EQ(u8(other.Execute_Numeric(u"Numeric.rnd()").textForm()), u8(next));
    EXPECT_EQ(u8(call(u"Numeric.rnd(0)")), u8(next));
    EXPECT_NE(u8(call(u"Numeric.rnd(5)")), u8(next));
    EXPECT_NE(u8(call(u"Numeric.rnd(-2)")), u8(first));
}

TEST_F(NumericLibrary, NumbersAreWrittenWithTheLocaleSeparator) {
    platform.format.decimalSeparator = u',';
    platform.format.leadingZero = true;
    // A text argument arrives as the locale writes it; the evaluator's own numbers use ".".
    EXPECT_EQ(u8(call(u"Numeric.sqr(\"2,25\")")), "1,5");
    // The expected number is drawn from the shared sequence directly. The call rnd(-1) then
    // rewinds it to the same start, so the following rnd() must give that number again.
    processRandomSequence().restart(-1.0f);
    float expected = processRandomSequence().next();
    call(u"Numeric.rnd(-1)");
    std::string text = u8(call(u"Numeric.rnd()"));
    ASSERT_NE(text.find(','), std::string::npos) << text;
    // stof expects a dot in the default C locale, and the assertion before this keeps npos from
    // being used as an index.
    text[text.find(',')] = '.';
    EXPECT_FLOAT_EQ(std::stof(text), expected);
}

}  // namespace
}  // namespace tandrel::testing
