// The formula evaluator: sweeps in their fixed order, joining pass, number form and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formula_cases.h"
#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

using testing::expectFormulaBoxes;
using testing::kErrorValue;
using testing::repeated;

// A formula and what EvalEQ gives; a null result means the formula fails: one error box
// with the formula as passed, and the error value.
struct FormulaCase {
    Text input;
    const char16_t* result;
};

constexpr const char16_t* kFails = nullptr;

void expectFormulas(const std::vector<FormulaCase>& cases) {
    for (const auto& c : cases) {
        testing::RecordingPlatform platform;
        MainT engine(platform);
        std::string context = "formula '" + toUtf8(c.input) + "'";
        Value result = engine.EvalEQ(c.input);
        ASSERT_TRUE(result.isText()) << context;
        if (c.result == kFails) {
            EXPECT_EQ(result.textForm(), kErrorValue) << context;
            expectFormulaBoxes(platform, {c.input}, context);
        } else {
            EXPECT_EQ(result.textForm(), c.result) << context;
            expectFormulaBoxes(platform, {}, context);
        }
    }
}

TEST(FormulaEvaluator, ArithmeticSweepsInTheirOwnOrder) {
    expectFormulas({
        {u"2+3*4", u"14"},
        {u"8/2*2", u"2"},   // "*" before "/"
        {u"10-2-3", u"5"},  // a chain of one operator goes from the left
        {u"2^3^2", u"64"},
        {u"8-2+1", u"7"},
        {u"7\\2*3", u"1"},  // "*" before "\"
        {u"2*3^2", u"18"},
        {u"1+2-3", u"0"},
        {u"10/4", u"2.5"},
        {u"2^-1", u".5"},
        {u"3!*2", u"12"},
        {u"1 + 2", u"3"},
        {u"  42  ", u"42"},
    });
}

TEST(FormulaEvaluator, IntegerOperatorsRoundHalvesToEven) {
    expectFormulas({
        {u"7\\2", u"3"},
        {u"7.5\\2", u"4"},  // 7.5 rounds to 8
        {u"6.5\\1", u"6"},  // 6.5 rounds to 6
        {u"-7\\2", u"-3"},  // truncated toward zero
        {u"7|3", u"1"},
        {u"-7|3", u"-1"},  // the sign of the left operand
        {u"7|-3", u"1"},
        {u"2.5|2", u"0"},
        {u"3.5|3", u"1"},
        {u"7\\0", kFails},
        {u"7|0", kFails},
        {u"7\\.4", kFails},  // .4 rounds to 0
        {u"2147483647\\1", u"2147483647"},
        {u"2147483648\\1", kFails},  // beyond 32 bits
        {u"-2147483648\\1", u"-2147483648"},
        {u"-2147483649|2", kFails},
        {u"-2147483648\\-1", kFails},  // the quotient does not fit 32 bits
        {u"-2147483648|-1", u"0"},
    });
}

TEST(FormulaEvaluator, Factorial) {
    expectFormulas({
        {u"5!", u"120"},
        {u"1!", u"1"},
        {u"0!", kFails},
        {u"-3!", kFails},
        {u"3!-1", u"6"},  // "-" after "!" joins the "1"; the token "-1" is ignored
        {u"2.5!", u"2"},  // 2.5 rounds to 2
        {u"170!", u"7.257415615308E+306"},
        {u"171!", kFails},
        {u"32767!", kFails},  // overflows the double range long before the end
        {u"32768!", kFails},  // beyond 16 bits
        {u"!", kFails},
        {u"!5", kFails},
    });
}

TEST(FormulaEvaluator, UnaryMinusIsJoinedToTheNextToken) {
    expectFormulas({
        {u"-3+5", u"2"},
        {u"3*-2", u"-6"},
        {u"3--2", u"5"},
        {u"-5", u"-5"},
        {u"- 5", u"-5"},
        {u"-.5*2", u"-1"},
        {u"--2", u"--"},  // "-" takes the "-" after it; "--" is no operator
        {u"-x", u"-x"},
        {u"1-", kFails},
        {u"-", kFails},
        {u"2 - -1", u"3"},
    });
}

TEST(FormulaEvaluator, NumberFormOfComputedValues) {
    expectFormulas({
        {u"1/4", u".25"},
        {u"-1/4", u"-.25"},
        {u".5*2", u"1"},
        {u"1/3", u".333333333333333"},
        {u"2^.5", u"1.4142135623731"},
        {u"10^20", u"1E+20"},
        {u"10^-20", u"1E-20"},
        {u"1234567890123456*1", u"1.23456789012346E+15"},
        {u"123456789012345*1", u"123456789012345"},
        {u"0*-1", u"0"},
        {u".1+.2", u".3"},
        {u"2^1023*1.9", u"1.7078084781192E+308"},
        {u"10^-323", u"9.88131291682493E-324"},  // a tiny number below the normal range
    });
}

TEST(FormulaEvaluator, OperandReadingAndTokensKeptAsText) {
    expectFormulas({
        {u"1.5.2+1", u"2.5"},  // "1.5.2" reads as 1.5
        {u"0.50", u"0.50"},    // never computed: the text stays
        {u"007", u"007"},
        {u"2.50", u"2.50"},
        {u".", u"."},
        {u"5.+1", u"6"},
        {u".+1", u"1"},  // "." reads as 0
        {u"1 2", u"1"},  // tokens after the first are ignored
        {u"5<", u"5"},
        {u"#+1", u"1"},  // "#" reads as 0; the sum takes its place
        {u"y*2", u"0"},
        {u"1\t+2", u"1"},  // a tab is a token of its own and reads as 0
        {u"\"#ERROR#\"", u"\""},
    });
}

// A formula that is one number as written gives its own text without being cut into tokens;
// anything else, even one character more, takes the whole way.
TEST(FormulaEvaluator, SingleNumbersAndTheirNeighbours) {
    expectFormulas({
        {u"-1", u"-1"},
        {u"-0", u"-0"},
        {u"-.", u"-."},
        {u"1.2.3", u"1.2.3"},
        {u"--1", u"--"},
        {u"-1-", kFails},
        {u"- 1", u"-1"},
        {u"- - 1", u"--"},
        {u"12 ", u"12"},
        {u"1e5", kFails},  // "e" is the keyword eqv, which drops the tokens after it
        {u"1E+20", u"1"},
        {u"", kFails},
    });
}

// Tokens are joined across the spaces between them, however many.
TEST(FormulaEvaluator, JoinsAcrossSpaces) {
    expectFormulas({
        {u"1 < = 2", u"-1"},
        {u"2 >  = 1", u"-1"},
        {u"3 ! = 3", u"0"},
        {u"! = 3", kFails},
        {u"- x", u"-x"},
        {u"3 ! - 1", u"6"},
        {u"a b c", u"and"},
        {u"n o t 0", u"-1"},
        {u"999999999999999 + 1", u"1E+15"},
        {u"1000000000000000 - 1", u"999999999999999"},
        {u"- 0 * 1", u"0"},
    });
}

TEST(FormulaEvaluator, ComparisonsGiveTruthValues) {
    expectFormulas({
        {u"1<2", u"-1"},
        {u"2==2", u"-1"},
        {u"1!=1", u"0"},
        {u"3>=3", u"-1"},
        {u"1<=2", u"-1"},
        {u"2>1", u"-1"},
        {u"2<1", u"0"},
        {u"1+1==2", u"-1"},  // arithmetic before comparison
        {u"1!=2", u"-1"},
        {u"==5", u"="},     // three tokens are never joined; the first one is returned
        {u"<=5", kFails},   // not joined: "<" in first position has no left operand
        {u"1=2", u"1"},     // a single "=" belongs to no sweep
        {u"1<2<3", u"-1"},  // (1<2) is -1, and -1<3
        {u"1+2<", kFails},  // a "<" in last position of a longer list looks past the end
        {u"1+2=", kFails},
        {u"<", u"<"},  // a lone operator is the result
        {u"<5", kFails},
        {u"5!=", u"5"},  // "!=" in last position is never evaluated
    });
}

TEST(FormulaEvaluator, LogicalOperatorsWorkOnBits) {
    expectFormulas({
        {u"not 0", u"-1"},
        {u"not -1", u"0"},
        {u"not 1", u"-2"},
        {u"0 or not 0", u"-1"},
        {u"not 0 and -1", u"-1"},
        {u"5 and 3", u"1"},
        {u"5 or 3", u"7"},
        {u"5 xor 3", u"6"},
        {u"0 eqv 0", u"-1"},
        {u"-1 imp 0", u"0"},
        {u"0 imp 0", u"-1"},
        {u"1<2 and 3>4", u"0"},
        {u"1<2 or 3>4", u"-1"},
        {u"2.5 and 3", u"2"},  // 2.5 rounds to 2
        {u"not", u"not"},      // a prefix in last position is not evaluated
        {u"and 1", kFails},
        {u"2147483648 and 1", kFails},
        {u"not 2147483648", kFails},
        {u"-2147483648 or 0", u"-2147483648"},
    });
}

TEST(FormulaEvaluator, KeywordInitials) {
    expectFormulas({
        {u"abc", u"and"},  // the first letter decides, the next two tokens are dropped
        {u"nxy", u"not"},
        {u"1 oz 2", u"3"},  // "o" drops one token: "1 or 2" is 3
        {u"5 an! 3", u"1"},
        {u"5 ab 3", u"5"},  // the "3" is dropped as well; "and" in last position stays
        {u"1e3", kFails},   // "e" needs two tokens after it
        {u"a", kFails},
        {u"o", kFails},
        {u"1 or", u"1"},
        {u"1 o", kFails},
        {u"A", u"A"},  // upper case is no keyword
        {u"1E+20", u"1"},
    });
}

TEST(FormulaEvaluator, MalformedFormulasFail) {
    expectFormulas({
        {u"1/0", kFails},
        {u"0/0", kFails},
        {u"5+", kFails},
        {u"*2", kFails},
        {u"+5", kFails},
        {u"", kFails},
        {u"   ", kFails},
        {u"(1+2)", u"("},  // parentheses are ordinary tokens here
    });
}

TEST(FormulaEvaluator, OverflowsAndInvalidPowersFail) {
    const Text huge = u"1" + Text(400, u'0');  // beyond the double range as an operand
    const Text tiny = u"." + Text(400, u'0') + u"1";
    expectFormulas({
        {u"10^308*10", kFails},
        {u"10^309", kFails},
        {u"-10^309", kFails},
        {u"(-8)^.5", u"("},
        {u"-8^.5", kFails},  // a negative base with a fractional exponent
        {u"0^-1", kFails},
        {u"2^1024", kFails},
        {u"2^-1075", u"0"},    // underflow to zero is a value
        {huge, huge.c_str()},  // never computed: kept as text
        {huge + u"+1", kFails},
        {huge + u"==" + huge, kFails},
        {tiny + u"*1", u"0"},
        {u"-1E308-1E308", u"-1"},  // "E" is a token: -1 is returned
    });
}

TEST(FormulaEvaluator, LengthLimitOfSixteenBitPositions) {
    // The longest formula that can be walked has 32766 characters.
    const Text longest = u"1" + repeated(u"+1", 16382) + u" ";
    ASSERT_EQ(longest.size(), 32766u);
    const Text tooLong = longest + u" ";
    expectFormulas({{longest, u"16383"}, {tooLong, kFails}});
}

TEST(FormulaEvaluator, LongChainsAndManyTokens) {
    const Text minusChain = u"100000" + repeated(u"-1", 16000);
    const Text powerChain = u"1" + repeated(u"^2", 16000);
    const Text mixed = repeated(u"2*3+4/2-1|3==", 2000) + u"1";
    const Text unaryRun = Text(30000, u'-') + u"5";
    const Text notChain = repeated(u"not ", 8000) + u"0";
    expectFormulas({
        {minusChain, u"84000"},
        {powerChain, u"1"},
        {mixed, u"0"},
        {unaryRun, u"--"},  // each "-" takes the next one
        {notChain, u"-1"},  // each "not" reads the next "not" as 0: pairs give -1
        {repeated(u"9", 32000), Text(32000, u'9').c_str()},
        {repeated(u"9", 400) + u"*0", kFails},
        {repeated(u"1 ", 16000), u"1"},
        {repeated(u"+", 20000), kFails},
        {repeated(u"!", 20000), kFails},
        {u"3" + repeated(u"!", 3), kFails},  // 720! overflows
    });
}

}  // namespace
}  // namespace tandrel
