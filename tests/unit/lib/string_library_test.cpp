// The String library: every entry with its counts, empty results, codes and failures.
#include "library_test_support.h"

namespace tandrel::testing {
namespace {

// Runs calls of the String library through the engine and compares each one's result text and
// message boxes with a table row. A row holds the call as written, the expected text and the boxes
// it shows. Results keep their quotes, so a quoted empty text and a wholly empty result are
// different outcomes. Calls that throw are checked apart, by a fragment of the failure's message.
class StringLibrary : public LibraryTest {
protected:
    Value call(const Text& text) { return engine.Execute_String(text); }
};

TEST_F(StringLibrary, ComparisonAndCharacterCodes) {
    // Truth is written -1 and falsehood 0. Arguments are evaluated before they are compared, so
    // 2+3 equals 5, while the text "5" and the number 5 differ. Halves round to the even
    // neighbour: 65.5 and 66.5 both become 66, the letter B.
    checkCases(
        {
            {u"String.()", u"0", {}},
            {u"String.compare(\"ab\"" + kSep + u"\"ab\")", u"-1", {}},
            {u"String.compare(\"5\"" + kSep + u"5)", u"0", {}},
            {u"String.compare(\"a\"" + kSep + u"\"A\")", u"0", {}},
            {u"String.compare(2+3" + kSep + u"5)", u"-1", {}},
            {u"String.chr(65)", u"\"A\"", {}},
            {u"String.chr(0)", Text(u"\"") + char16_t(0) + u"\"", {}},
            // The range is tested before rounding: 254.6 is the character 255, 255.4 is out.
            {u"String.chr(254.6)", u"\"ÿ\"", {}},
            {u"String.chr(255)", u"\"ÿ\"", {}},
            {u"String.chr(255.4)", u"0", {}},
            {u"String.chr(-0.4)", u"0", {}},
            {u"String.chr(128)", u"\"€\"", {}},
            {u"String.chr(65.5)", u"\"B\"", {}},
            {u"String.chr(66.5)", u"\"B\"", {}},
            {u"String.chr(255.6)", u"0", {}},
            {u"String.chr(256)", u"0", {}},
            {u"String.chr(-1)", u"0", {}},
            {u"String.asc(\"Abc\")", u"65", {}},
            {u"String.asc(\"€\")", u"128", {}},
            {u"String.asc(\"é\")", u"233", {}},
            // A character the code page lacks counts as "?", the character it is written as.
            {u"String.asc(\"Ω\")", u"63", {}},
            {u"String.asc(12)", u"49", {}},
        },
        [&](const Text& text) { return call(text); });
}

TEST_F(StringLibrary, SubstringsLengthSearchAndConversions) {
    // Positions count from 1, and 0 from find means not found. A start or length of exactly 0
    // gives the empty result, but a length of 0.4 passes that test, rounds to 0 and gives a quoted
    // empty text. With start 2.5 and length 1.5 both round to 2, hence "bc". An empty subject
    // gives the empty result even from length, which does not answer 0.
    checkCases(
        {
            {u"String.mid(\"abcdef\"" + kSep + u"2" + kSep + u"3)", u"\"bcd\"", {}},
            {u"String.mid(\"abc\"" + kSep + u"2" + kSep + u"10)", u"\"bc\"", {}},
            {u"String.mid(\"abc\"" + kSep + u"10" + kSep + u"1)", u"\"\"", {}},
            {u"String.mid(\"abc\"" + kSep + u"4" + kSep + u"1)", u"\"\"", {}},
            {u"String.mid(\"abc\"" + kSep + u"0" + kSep + u"1)", u"", {}},
            {u"String.mid(\"abc\"" + kSep + u"1" + kSep + u"0)", u"", {}},
            {u"String.mid(\"abc\"" + kSep + u"1" + kSep + u"0.4)", u"\"\"", {}},
            {u"String.mid(\"\"" + kSep + u"1" + kSep + u"1)", u"", {}},
            {u"String.mid(\"abcdef\"" + kSep + u"2.5" + kSep + u"1.5)", u"\"bc\"", {}},
            {u"String.left(\"abc\"" + kSep + u"2)", u"\"ab\"", {}},
            {u"String.left(\"abc\"" + kSep + u"5)", u"\"abc\"", {}},
            {u"String.left(\"abc\"" + kSep + u"0)", u"", {}},
            {u"String.left(\"abc\"" + kSep + u"-1)", u"", {}},
            {u"String.left(\"\"" + kSep + u"2)", u"", {}},
            {u"String.right(\"abc\"" + kSep + u"2)", u"\"bc\"", {}},
            {u"String.right(\"abc\"" + kSep + u"9)", u"\"abc\"", {}},
            {u"String.right(\"abc\"" + kSep + u"0)", u"", {}},
            {u"String.length(\"abc\")", u"3", {}},
            {u"String.length(\"\")", u"", {}},
            {u"String.length(123)", u"3", {}},
            {u"String.find(\"abcabc\"" + kSep + u"\"ca\")", u"3", {}},
            {u"String.find(\"abc\"" + kSep + u"\"C\")", u"0", {}},
            {u"String.find(\"\"" + kSep + u"\"a\")", u"", {}},
            {u"String.find(\"abc\"" + kSep + u"\"\")", u"", {}},
            {u"String.toNumeric(\"12\")", u"12", {}},
            {u"String.toNumeric(\"ab\")", u"ab", {}},
            {u"String.isEmpty(\"\")", u"-1", {}},
            {u"String.isEmpty(\" \")", u"0", {}},
            {u"String.isEmpty(\"x\")", u"0", {}},
        },
        [&](const Text& text) { return call(text); });
}

TEST_F(StringLibrary, WrongCountsGiveTheEmptyValueAfterTheMessage) {
    std::vector<CallCase> cases;
    // Inside the loop the variable hides the fixture's method of the same name. The message must
    // repeat the whole call exactly as written, separators included.
    for (const Text call :
         {u"String.compare(\"a\")", u"String.chr()", u"String.asc()", u"String.mid(\"a\" æ,Ø 1)",
          u"String.left(\"a\")", u"String.right(\"a\" æ,Ø 1 æ,Ø 2)", u"String.length()",
          u"String.find(\"a\")", u"String.toNumeric()", u"String.isEmpty(\"a\" æ,Ø \"b\")"})
        cases.push_back({call, u"", {u"Argumentos inválidos: '" + call + u"'"}});
    // An unknown function differs from a wrong count: it gives a quoted error text instead of the
    // empty value, and its message has no quotes around the call.
    cases.push_back(
        {u"String.upper(\"a\")", u"\"#ERROR#\"", {u"Método não existente: String.upper(\"a\")"}});
    checkCases(cases, [&](const Text& text) { return call(text); });
    // Asks for the kind as well, because an empty text form alone does not say which kind of value
    // came back.
    EXPECT_EQ(call(u"String.length()").kind(), Value::Kind::empty);
}

TEST_F(StringLibrary, UnreadableNumbersEmptyAscAndZeroStartAreRunTimeFailures) {
    // Numbers are read even when the subject is empty, so mid and right fail on "x" and "n" where
    // a readable number would give the empty result. A start of 0.4 is not caught as zero and
    // fails once rounded, unlike a start of 0.
    checkFailures({{u"String.chr(\"A\")", "not a number"},
                   {u"String.mid(\"abc\"" + kSep + u"\"x\"" + kSep + u"1)", "'x'"},
                   {u"String.mid(\"\"" + kSep + u"\"x\"" + kSep + u"1)", "'x'"},
                   {u"String.mid(\"abc\"" + kSep + u"0.4" + kSep + u"1)", "start"},
                   {u"String.left(\"abc\"" + kSep + u"\"n\")", "'n'"},
                   {u"String.right(\"\"" + kSep + u"\"n\")", "'n'"},
                   {u"String.asc(\"\")", "empty"}},
                  [&](const Text& text) { return call(text); });
    EXPECT_TRUE(boxes().empty());
}

// The box is the evidence of the order: were the start read as soon as it was evaluated, the call
// would fail before reaching the missing variable and no box would appear.
TEST_F(StringLibrary, MidEvaluatesEveryArgumentBeforeReadingItsNumbers) {
    // The length's evaluation shows its box once, before the start fails as no number.
    EXPECT_THROW(call(u"String.mid(\"abc\"" + kSep + u"\"x\"" + kSep + u"nope%)"), Failure);
    EXPECT_EQ(boxes(), std::vector<Text>{u"Variável não encontrada: 'nope%'"});
}

}  // namespace
}  // namespace tandrel::testing
