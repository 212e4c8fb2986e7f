// Shared conversions: rounding, leading numbers, number forms, locale formats, code page.
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/text_convert.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

// Pins the shared number and text conversions, mostly through tables that pair an input with its
// exact expected result. The tests share no state, so they can run in any order. Reading tests go
// from text to double: leadingNumber gives 0 where no number starts, while parseLocaleNumber gives
// no value unless the whole text is a number. Writing tests go the other way, and some compare two
// writers so that they cannot drift apart. The last tests cover the code page and UTF-8
// converters.
TEST(Numbers, RoundHalfEvenAndCheckedConversions) {
    const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2},
                                               {6.5, 6}, {7.5, 8}, {0.4, 0}};
    for (auto [in, out] : cases) EXPECT_EQ(roundHalfEven(in), out) << in;
    // The range is checked after rounding: 32767.4 rounds to 32767 and fits, while 32767.5 is a
    // tie that goes to the even 32768 and throws.
    EXPECT_EQ(toInt16(32767.4), 32767);
    EXPECT_THROW(toInt16(32767.5), Failure);
    EXPECT_EQ(toInt16(-32768), -32768);
    EXPECT_THROW(toInt16(-32769), Failure);
    EXPECT_EQ(toInt32(2147483647.0), 2147483647);
    EXPECT_THROW(toInt32(2147483648.0), Failure);
    // Comparisons with NaN are false, so a plain "below the minimum or above the maximum" check
    // would let it through.
    EXPECT_THROW(toInt32(std::nan("")), Failure);
}

TEST(Numbers, LeadingNumber) {
    // Reading stops at the first character that cannot continue the number, so "1.2.3" gives 1.2.
    // An exponent without digits is left out: "1e" gives 1.
    const std::pair<const char16_t*, double> cases[] = {
        {u"12", 12},  {u".5", 0.5},   {u"1.2.3", 1.2}, {u"-3", -3},      {u"=", 0}, {u"x", 0},
        {u"7abc", 7}, {u"1e3", 1000}, {u"1e", 1},      {u"2E-2x", 0.02}, {u"", 0},  {u"+4", 4}};
    for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(leadingNumber(in), out) << toUtf8(in);
    // With true, spaces are skipped even between digits; with false, the leading space already
    // ends the number.
    EXPECT_DOUBLE_EQ(leadingNumber(u" 1 2", true), 12);
    EXPECT_DOUBLE_EQ(leadingNumber(u" 1 2", false), 0);
}

TEST(Numbers, GeneralForm) {
    // At most 15 significant digits are kept and trailing zeros go: 1.4142135623730951 rounds to
    // 1.41421356237310 and loses its last 0. Sixteen whole digits, or a value as small as
    // 0.000001, switch to the exponent form.
    const std::pair<double, const char16_t*> cases[] = {
        {7, u"7"},
        {-2, u"-2"},
        {0.5, u".5"},
        {-0.25, u"-.25"},
        {1.0 / 3, u".333333333333333"},
        {1.4142135623730951, u"1.4142135623731"},
        {1e20, u"1E+20"},
        {1e-20, u"1E-20"},
        {1234567890123456.0, u"1.23456789012346E+15"},
        {123456789012345.0, u"123456789012345"},
        {0.0001, u".0001"},
        {0.00001, u".00001"},
        {0.000001, u"1E-06"},
        {0, u"0"},
        {120, u"120"}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(engineNumberForm(in), out) << in;
        EXPECT_EQ(Value::number(in).textForm(), out) << in;
    }
    // The last argument keeps the zero before the separator, which the engine's own form drops:
    // "0,5" against ".5".
    EXPECT_EQ(formatGeneral(0.5, 15, u',', true), u"0,5");
    EXPECT_EQ(formatGeneral(0.70554751, 7, u'.', true), u"0.7055475");
}

// Whole numbers of up to 15 digits are read and written without strtod and printf: the
// results at and just past that bound, with signs, zeros and exponents, stay the same.
TEST(Numbers, WholeNumbersAtTheExactDigitBound) {
    const std::pair<const char16_t*, double> read[] = {
        {u"999999999999999", 999999999999999.0},
        {u"1000000000000000", 1e15},
        {u"-999999999999999", -999999999999999.0},
        {u"9007199254740993", 9007199254740992.0},
        {u"000000000000000000012", 12},
        {u"123456789012345678901234567890", 1.2345678901234568e29},
        {u"5.", 5},
        {u"5e", 5},
        {u"5e+", 5},
        {u"5e2", 500},
        {u"5\u00e92", 5},
        {u"+0", 0}};
    for (auto [in, out] : read) EXPECT_EQ(leadingNumber(in), out) << toUtf8(in);
    // -0.0 compares equal to 0, so only signbit can show that the sign was kept.
    EXPECT_TRUE(std::signbit(leadingNumber(u"-0")));
    EXPECT_TRUE(std::signbit(leadingNumber(u"-000")));
    // Without its spaces this is sixteen digits, one past the bound. The odd value has no double,
    // so the literal and the reading must both round to 1e16.
    EXPECT_EQ(leadingNumber(u" 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9", true), 9999999999999999.0);

    NumberFormat c;
    // The fields are the decimal separator, the group separator and whether a zero is written
    // before the decimal separator. The default format has a point, no grouping and the zero.
    NumberFormat grouped{u',', u'.', true};
    EXPECT_EQ(parseLocaleNumber(u"999999999999999", c), 999999999999999.0);
    EXPECT_EQ(parseLocaleNumber(u"9007199254740993", c), 9007199254740992.0);
    EXPECT_EQ(parseLocaleNumber(u"999.999.999.999.999", grouped), 999999999999999.0);
    EXPECT_EQ(parseLocaleNumber(u"-1.000.000.000.000.000", grouped), -1e15);
    EXPECT_EQ(parseLocaleNumber(u"12,", grouped), 12.0);
    // The whole text must be a number here, whereas leadingNumber reads "5e" as 5.
    EXPECT_FALSE(parseLocaleNumber(u"12e", c));
    EXPECT_TRUE(std::signbit(*parseLocaleNumber(u"-0", c)));

    // The form is chosen after rounding: 999999999999999.5 rounds to 15 digits as
    // 1000000000000000, which needs a sixteenth place and so becomes 1E+15. Negative zero loses
    // its sign.
    const std::tuple<double, int, const char16_t*> written[] = {
        {999999999999999.0, 15, u"999999999999999"},
        {-999999999999999.0, 15, u"-999999999999999"},
        {1e15, 15, u"1E+15"},
        {-1e15, 15, u"-1E+15"},
        {9007199254740992.0, 15, u"9,00719925474099E+15"},
        {100000000000000.0, 15, u"100000000000000"},
        {9999999.0, 7, u"9999999"},
        {10000000.0, 7, u"1E+07"},
        {-0.0, 15, u"0"},
        {999999999999999.5, 15, u"1E+15"},
        {123456.0, 17, u"123456"},
        {99999999999999999.0, 17, u"1E+17"}};
    for (auto [in, digits, out] : written)
        EXPECT_EQ(formatGeneral(in, digits, u',', false), out) << in;
}

// A whole number held as a number is written as its number form would be, and as the user's
// general format writes it in any locale.
TEST(Numbers, ExactWholeNumbersWrittenFast) {
    // Whole numbers below 1e15 in magnitude qualify. -0.0 is refused although it equals 0, and
    // 1e15 - 0.5 shows that a fraction is still noticed right under the bound.
    const std::pair<double, bool> exact[] = {{0, true},          {-0.0, false},
                                             {1, true},          {-1, true},
                                             {0.5, false},       {-2.5, false},
                                             {1e14, true},       {999999999999999.0, true},
                                             {1e15, false},      {-999999999999999.0, true},
                                             {-1e15, false},     {1e300, false},
                                             {INFINITY, false},  {NAN, false},
                                             {1e15 - 0.5, false}};
    const NumberFormat locales[] = {{}, {u',', u'.', true}, {u'.', 0, false}};
    for (auto [value, isExact] : exact) {
        EXPECT_EQ(isExactWholeNumber(value), isExact) << value;
        // The whole number functions below are called only with values the check accepts; for the
        // others just the refusal is tested.
        if (!isExact) continue;
        // The old content makes a writer that appends instead of replacing fail.
        Text written = u"a text that was there before";
        writeWholeNumberForm(value, written);
        EXPECT_EQ(written, engineNumberForm(value)) << value;
        EXPECT_EQ(wholeNumberFormLength(value), written.size()) << value;
        EXPECT_EQ(wholeNumberFormValue(written), value) << value;
        // No separator can appear, since these values have no fraction and the general form does
        // not group digits, even where the format has a group separator.
        for (const NumberFormat& format : locales)
            EXPECT_EQ(formatLocaleGeneral(value, format), written) << value;
    }
}

TEST(Numbers, LocaleFixedTwoDecimals) {
    NumberFormat c;
    NumberFormat grouped{u',', u'.', true};
    // Only the whole part is grouped, and 1234567.891 is rounded to two decimals as 1.234.567,89.
    // With the last field false, 0.25 loses its zero and becomes ".25".
    const std::tuple<double, NumberFormat, const char16_t*> cases[] = {
        {1.0 / 3, c, u"0.33"},
        {1234.5, NumberFormat{u'.', u',', true}, u"1,234.50"},
        {1234567.891, grouped, u"1.234.567,89"},
        {-0.5, c, u"-0.50"},
        {0, c, u"0.00"},
        {3, c, u"3.00"},
        {-1234, grouped, u"-1.234,00"},
        {0.25, NumberFormat{u'.', 0, false}, u".25"}};
    for (const auto& [in, format, out] : cases)
        EXPECT_EQ(formatLocaleFixed2(in, format), out) << in;
}

// Fractions and long numbers are rounded by the writer of the digits: an exact tie goes to
// the even digit, a value just below a tie (1.005 and 2.675 are stored a little low) down.
TEST(Numbers, RoundingOfWrittenDigits) {
    // The first rows are ties at the sixteenth digit: ...005 goes down to the even 0, ...015 up to
    // 2 and ...025 down to 2. 0.1 + 0.2 is stored slightly above 0.3, which 15 digits hide.
    const std::pair<double, const char16_t*> general[] = {
        {1000000000000005.0, u"1E+15"},
        {1000000000000015.0, u"1.00000000000002E+15"},
        {1000000000000025.0, u"1.00000000000002E+15"},
        {-1000000000000015.0, u"-1.00000000000002E+15"},
        {0.1 + 0.2, u".3"},
        {2.0 / 3, u".666666666666667"},
        {1e22, u"1E+22"},
        {1.7976931348623157e308, u"1.79769313486232E+308"},
        {4.9406564584124654e-324, u"4.94065645841247E-324"}};
    for (auto [in, out] : general) EXPECT_EQ(formatGeneral(in, 15, u'.', false), out) << in;
    NumberFormat c;
    // 0.125 and 0.375 are stored exactly, so they are real ties: 0.12 and 0.38 end in the even
    // digit. -0.004 rounds to nothing and drops its sign, and 1e22 is written out without an
    // exponent.
    const std::pair<double, const char16_t*> fixed[] = {{0.125, u"0.12"},
                                                        {0.375, u"0.38"},
                                                        {-0.125, u"-0.12"},
                                                        {1.005, u"1.00"},
                                                        {2.675, u"2.67"},
                                                        {-0.004, u"0.00"},
                                                        {1e22, u"10000000000000000000000.00"}};
    for (auto [in, out] : fixed) EXPECT_EQ(formatLocaleFixed2(in, c), out) << in;
}

TEST(Numbers, SignificantDigitsLimit) {
    // Seventeen digits reveal that 0.1 is stored a little high. Limits outside 1 to
    // kMaxSignificantDigits throw instead of being clamped.
    EXPECT_EQ(formatGeneral(0.1, kMaxSignificantDigits, u'.', true), u"0.10000000000000001");
    EXPECT_EQ(formatGeneral(0.1, 1, u'.', true), u"0.1");
    EXPECT_THROW(formatGeneral(0.1, kMaxSignificantDigits + 1, u'.', true), Failure);
    EXPECT_THROW(formatGeneral(0.1, 0, u'.', true), Failure);
}

TEST(Numbers, LocaleParsingAndTruthValues) {
    NumberFormat c;
    NumberFormat comma{u',', u'.', true};
    EXPECT_EQ(parseLocaleNumber(u"3.00", c), 3.0);
    EXPECT_EQ(parseLocaleNumber(u" -2.5 ", c), -2.5);
    EXPECT_EQ(parseLocaleNumber(u"1,234.5", NumberFormat{u'.', u',', true}), 1234.5);
    EXPECT_EQ(parseLocaleNumber(u"2,5", comma), 2.5);
    EXPECT_EQ(parseLocaleNumber(u"1E+20", c), 1e20);
    EXPECT_FALSE(parseLocaleNumber(u"", c));
    EXPECT_FALSE(parseLocaleNumber(u"abc", c));
    // Quotes make it a text, even with a number inside.
    EXPECT_FALSE(parseLocaleNumber(u"\"5\"", c));
    EXPECT_FALSE(parseLocaleNumber(u"1.2.3", c));
    // The same text that gives parseLocaleNumber no value makes readLocaleNumber throw.
    EXPECT_THROW(readLocaleNumber(u"x", c), Failure);
    // A truth value may be a number, where 0 is false and -1 true, or one of the words; other
    // text, the empty one included, throws.
    EXPECT_TRUE(readTruthValue(u"-1", c));
    EXPECT_FALSE(readTruthValue(u"0", c));
    EXPECT_TRUE(readTruthValue(u"True", c));
    EXPECT_FALSE(readTruthValue(u"false", c));
    EXPECT_THROW(readTruthValue(u"\"x\"", c), Failure);
    EXPECT_THROW(readTruthValue(u"", c), Failure);
}

TEST(TextConvert, Cp1252RoundTripsEveryByte) {
    std::string all;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    Text decoded = decodeCp1252(all);
    // Bytes 0x80, 0x83 and 0x8B map to characters with quite different code numbers, while 0xE6
    // keeps its own.
    EXPECT_EQ(decoded[0x8B], u'\u2039');
    EXPECT_EQ(decoded[0x83], u'\u0192');
    EXPECT_EQ(decoded[0x80], u'\u20AC');
    EXPECT_EQ(decoded[0xE6], u'\u00E6');
    // Windows-1252 leaves a few bytes unassigned; they too must decode to distinct characters to
    // come back unchanged.
    EXPECT_EQ(encodeCp1252(decoded), all);
    EXPECT_EQ(encodeCp1252(u"\u4E2D"), "?");
}

TEST(TextConvert, Utf8) {
    EXPECT_EQ(fromUtf8("Conversão"), u"Conversão");
    EXPECT_EQ(toUtf8(u"ƒ1£"), "ƒ1£");
    // A character beyond 16 bits becomes a surrogate pair, two units of Text.
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(fromUtf8("\xC3"), u"\uFFFD");
    // C0 80 is an overlong form of the zero character, which UTF-8 forbids; each byte gets its own
    // replacement character.
    EXPECT_EQ(fromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");
    // A lone surrogate has no UTF-8 form, so the bytes of U+FFFD are written instead.
    EXPECT_EQ(toUtf8(Text(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tandrel
