// Differential fuzzer of prepared execution: compiled programs built from the input run with
// prepared execution on and with the text path alone; any difference in what a script or its
// host can observe aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "prepared_differential.h"
#include "tandrel/value.h"

using namespace tandrel;
using tandrel::testing::DifferentialProgram;

namespace {

/// The most lines of one block level, and the deepest nesting of blocks: programs stay small
/// enough that one input runs in milliseconds with its two dozen runs. (Chains to the depth
/// limit of a run are in the generated programs and the table: a thousand nested blocks cost
/// the text path a million line comparisons a pass, and the fuzzer's coverage would make a
/// sixth of its inputs such chains.)
constexpr int kMostStatements = 12;
constexpr int kDeepestBlocks = 4;
/// The step limit of a fuzz program's runs: loops joining texts of 32k characters cost some
/// microseconds a pass under the sanitizers, and an input runs some two dozen times.
constexpr std::uint64_t kFuzzStepLimit = 600;
/// The longest number written digit by digit: two past the 15 significant digits numbers keep.
constexpr int kMostDigits = 17;
/// About the most numbers one compiled formula follows (64); formulas go a few either side.
constexpr std::size_t kLongFormulaNumbers = 64;

/// Reads choices from the fuzz input; every choice is 0 once it is used up.
class Choices {
public:
    Choices(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    /// A choice below `count` (at least 1).
    std::size_t below(std::size_t count) { return at_ < size_ ? data_[at_++] % count : 0; }
    bool flag() { return below(2) == 1; }
    /// One time in `count`, and never once the input is used up: the costly shapes (long
    /// formulas, nested calls) are rare, and the end of a short input adds only cheap lines.
    bool rarely(std::size_t count) { return below(count) == count - 1; }
    template <typename Entry, std::size_t N>
    const Entry& of(const Entry (&entries)[N]) {
        return entries[below(N)];
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

const char16_t* const kNumericVariables[] = {u"a%", u"b%", u"f%", u"a%", u"b%", u"n", u"q%"};
const char16_t* const kTextVariables[] = {u"t$", u"s$"};
/// The targets of assignments: `z%` and `w$` are first stored in the middle of the program, so
/// the order of the store depends on which line stores them first.
const char16_t* const kTargets[] = {u"a%", u"b%", u"f%", u"t$", u"s$", u"c@", u"n", u"z%", u"w$"};
const char16_t* const kNumbers[] = {u"0",
                                    u"1",
                                    u"-1",
                                    u"2",
                                    u"3",
                                    u"7",
                                    u"-0",
                                    u".5",
                                    u"0.5",
                                    u"-.5",
                                    u"2.5",
                                    u"0.1",
                                    u"999999999999999",
                                    u"-999999999999999",
                                    u"1000000000000000",
                                    u"99999999999999.9",
                                    u"32767",
                                    u"-32768",
                                    u"0.000001",
                                    u"1e3",
                                    u"0-0",
                                    u"-(0)",
                                    u"0*-1",
                                    u"1/3",
                                    u"2/3",
                                    u"0.1+0.2",
                                    u"1/7*7",
                                    u"999999999999999+1",
                                    u"999999999999999/7"};
const char16_t* const kTexts[] = {
    u"\"12\"",  u"\"abc\"",        u"\"1,5\"",  u"\"-0\"",
    u"\"\"",    u"\"x y\"",        u"\"2.5\"",  u"\"a++\"",
    u"\"x~y\"", u"\"abcdefghij\"", u"\"--++\"", u"\"abcdefghijklmnopqrstuvwxyz0123456789ABCD\""};
const char16_t* const kOperators[] = {u"+",     u"-",    u"*",     u"/",     u"|",    u"\\", u"^",
                                      u"==",    u"<",    u">",     u"<=",    u">=",   u"!=", u" & ",
                                      u" and ", u" or ", u" xor ", u" eqv ", u" imp "};
const char16_t* const kBoundedCounters[] = {u"a%", u"b%"};
/// Where a counted loop stops: small bounds, fractions, and bounds either side of 10^15, where
/// a whole number stops being written with all its digits.
const char16_t* const kLoopBounds[] = {u"3",   u"7",    u"12",   u"0.5",
                                       u"-1",  u"-0",   u"2.5",  u"30",
                                       u"1/3", u"b%+2", u"f%-1", u"1000000000000002"};
/// Starting values of the counters: small, negative, fractional, just below 10^15.
const char16_t* const kCounterStarts[] = {u"0",
                                          u"-3",
                                          u"0.5",
                                          u"-0",
                                          u"2.5",
                                          u"1/3",
                                          u"999999999999997",
                                          u"-999999999999998",
                                          u"2147483645",
                                          u"-2147483646"};
/// The divisors of remainders in conditions, and what the remainder is compared with.
const char16_t* const kDivisors[] = {u"3", u"5", u"2", u"7", u"-2", u"0.5", u"1"};
const char16_t* const kRemainders[] = {u"0", u"1", u"2", u"-1", u"0.5"};
const char16_t* const kComparisons[] = {u"==", u"<", u">", u"<=", u">=", u"!="};
const char16_t* const kArithmeticOnVariables[] = {u"-", u"+", u"*", u" - ", u"-"};
const char16_t* const kLogicalOperators[] = {u" and ", u" or ", u" xor ", u" eqv ", u" imp "};
/// Numbers at the edges of the 32-bit operands of `|`, `\\` and the logical operators, and
/// halves that round to the even neighbour on either side of them.
const char16_t* const kThirtyTwoBitEdges[] = {
    u"2147483647",   u"2147483648",    u"-2147483648",   u"-2147483649", u"2147483646.5",
    u"2147483647.5", u"-2147483648.5", u"-2147483649.5", u"4294967296",  u"0.5"};
/// Conditions whose formula leaves a token it never computes (a number with its zeros, the
/// first of two numbers, a number before an operator in last place, an operator alone): the
/// truth of the text as it stands, in the program's number format.
const char16_t* const kFixedTextConditions[] = {u"0.0",    u"007",  u"-0",   u".0",   u"1.",
                                                u"0,0",    u"-0.0", u"0.50", u"a% 0", u"a%<",
                                                u"b%-1 0", u"==5",  u"1..2", u"0 1"};
/// Odd lines for the middle of a loop body, most of which end the run or show a box: steps of
/// a text, of a variable never stored, a two-decimal assignment of a text, a division by
/// zero, failing routines, a target without a type character, and lines that two tests match
/// (a call line that also assigns, an assignment holding "~").
const char16_t* const kFailingLines[] = {u"t$++",
                                         u"q%++",
                                         u"a%~t$",
                                         u"b% << a%/0",
                                         u"ƒ1£Numeric.sqr(0-1-a%)ƒ1£",
                                         u"n << a%",
                                         u"ƒ1£Numeric.sqr(t$)ƒ1£",
                                         u"f% << q%+1",
                                         u"ƒ1£String.length(t$)ƒ1£ << 3",
                                         u"a% << a% ~ 2"};

/// A routine and how many arguments it takes; the last entries have a wrong count or name.
struct Routine {
    const char16_t* name;
    int textArguments;
    int numberArguments;
};
const Routine kRoutines[] = {
    {u"String.length", 1, 0},    {u"String.mid", 1, 2},     {u"String.left", 1, 1},
    {u"String.right", 1, 1},     {u"String.find", 2, 0},    {u"String.asc", 1, 0},
    {u"String.chr", 0, 1},       {u"String.compare", 2, 0}, {u"String.isEmpty", 1, 0},
    {u"String.toNumeric", 1, 0}, {u"Numeric.sqr", 0, 1},    {u"Numeric.toString", 0, 1},
    {u"Numeric.rnd", 0, 1},      {u"Numeric.rnd", 0, 0},    {u"String.left", 1, 0},
    {u"String.nope", 0, 1}};

class ProgramBuilder {
public:
    explicit ProgramBuilder(Choices& choices) : c_(choices) {}

    /// A number written digit by digit from the input: sign, up to 17 digits, a point.
    Text writtenNumber() {
        Text text = c_.flag() ? u"-" : u"";
        std::size_t digits = 1 + c_.below(kMostDigits);
        std::size_t point = c_.below(digits + 2);
        for (std::size_t i = 0; i < digits; ++i) {
            if (i == point) text += u'.';
            text += static_cast<char16_t>(u'0' + c_.below(10));
        }
        return text;
    }

    /// A text literal near one of the lengths that matter: 32,766 characters (the most a
    /// text holds), half of it (joined onto itself), or short.
    Text longLiteral() {
        static const std::size_t kLengths[] = {32766, 16383, 10922, 200};
        std::size_t length = kLengths[c_.below(4)] - c_.below(8);
        return u"\"" + Text(length, c_.flag() ? u'x' : u'7') + u"\"";
    }

    Text numericOperand() {
        switch (c_.below(6)) {
            case 0: return c_.of(kNumbers);
            case 1: return writtenNumber();
            default: return c_.of(kNumericVariables);
        }
    }

    Text textOperand() {
        return c_.below(3) == 0 ? Text(c_.of(kTexts)) : Text(c_.of(kTextVariables));
    }

    /// A String routine's text argument: now and then a number variable or a number.
    Text textArgument() { return c_.below(4) == 0 ? numericOperand() : textOperand(); }

    /// A routine's number argument: a number, a variable, a position computed from a counter
    /// (as loops over the characters of a text compute it), or any expression.
    Text numberArgument() {
        switch (c_.below(6)) {
            case 1: return u"(" + Text(c_.of(kBoundedCounters)) + u"|" + c_.of(kDivisors) + u")+1";
            case 2: return Text(c_.of(kBoundedCounters)) + u"+1";
            // Lengths that grow with a counter, from a few characters to thousands.
            case 4: return Text(c_.of(kBoundedCounters)) + (c_.flag() ? u"*3" : u"*1000");
            case 3: return expression(1);
            default: return numericOperand();
        }
    }

    Text call(int marker) {
        const Routine& r = c_.of(kRoutines);
        Text arguments;
        auto add = [&](const Text& argument) {
            if (!arguments.empty()) arguments += u" æ,Ø ";
            arguments += argument;
        };
        for (int i = 0; i < r.textArguments; ++i)
            add(c_.rarely(4) ? expression(1) : textArgument());
        for (int i = 0; i < r.numberArguments; ++i) add(numberArgument());
        Text inner = Text(r.name) + u"(" + arguments + u")";
        if (marker > 1 && c_.rarely(4)) inner = u"String.length(" + call(marker - 1) + u")";
        Text m = u"ƒ" + Text(1, static_cast<char16_t>(u'0' + marker)) + u"£";
        return m + inner + m;
    }

    Text operand(int depth) {
        switch (c_.below(8)) {
            case 0: return textOperand();
            case 1: return depth > 0 ? call(2) : numericOperand();
            case 2: return u"®1©p®1©";
            case 3: return depth > 0 ? u"(" + expression(depth - 1) + u")" : numericOperand();
            case 4: return u"-(" + numericOperand() + u")";
            default: return numericOperand();
        }
    }

    Text expression(int depth) {
        Text text = operand(depth);
        // Now and then a formula around the most numbers a compiled formula program follows,
        // of plain operands so that nesting cannot multiply its length.
        bool isLong = c_.rarely(16);
        std::size_t more = isLong ? kLongFormulaNumbers - 4 + c_.below(8) : c_.below(3);
        for (std::size_t n = more; n > 0; --n)
            text += Text(c_.of(kOperators)) + operand(isLong ? 0 : depth);
        if (c_.rarely(8)) text = u"not " + text;
        return text;
    }

    /// One comparison of a condition: a remainder against what it may leave, a value against
    /// another or a bound, a call's result against a number or a text.
    Text comparison() {
        Text a = c_.of(kNumericVariables);
        // Written with spaces now and then, as a user who wrote them keeps them.
        Text gap = c_.rarely(3) ? u" " : u"";
        switch (c_.below(11)) {
            case 0: return a + c_.of(kComparisons) + numericOperand();
            // Arithmetic on variables: a negative value after a minus makes "--", which reads
            // as "-1".
            case 10:
                return a + c_.of(kArithmeticOnVariables) + c_.of(kNumericVariables) +
                       c_.of(kComparisons) + numericOperand();
            // The 32-bit edges of the integer operators, crossed by counters that start
            // near them.
            case 6:
                return u"(" + a + u"+" + c_.of(kThirtyTwoBitEdges) + u")" +
                       (c_.flag() ? u"|" : u"\\") + c_.of(kDivisors) + c_.of(kComparisons) +
                       c_.of(kRemainders);
            case 7:
                return a + (c_.flag() ? u"\\" : u"|") + c_.of(kDivisors) + c_.of(kComparisons) + a;
            // Calls inside arithmetic and logical operations of a condition.
            case 8:
                return call(1) + (c_.flag() ? u" + " : u"|") + a + c_.of(kComparisons) +
                       numericOperand();
            case 9:
                return call(1) + c_.of(kLogicalOperators) + a + c_.of(kComparisons) +
                       c_.of(kLoopBounds);
            case 1:
                return a + gap + u"|" + gap + c_.of(kDivisors) + gap + c_.of(kComparisons) + gap +
                       c_.of(kRemainders);
            case 2: return u"(" + a + u"|" + c_.of(kDivisors) + u")" + c_.of(kComparisons) + u"0";
            case 3: return call(1) + c_.of(kComparisons) + numericOperand();
            // A comparison of texts gives a text, which no condition takes: a failure.
            case 4:
                return c_.rarely(4) ? textOperand() + u"==" + textOperand()
                                    : a + c_.of(kComparisons) + c_.of(kLoopBounds);
            default: return a + c_.of(kComparisons) + c_.of(kLoopBounds);
        }
    }

    /// The condition of an if or while line: comparisons joined by logical operators, now and
    /// then negated or grouped, or any expression.
    Text condition() {
        if (c_.rarely(6)) return expression(2);
        if (c_.rarely(8)) return c_.of(kFixedTextConditions);
        Text text = comparison();
        for (std::size_t n = c_.below(3); n > 0; --n) {
            Text next = c_.flag() ? u"(" + comparison() + u")" : comparison();
            text += Text(c_.of(kLogicalOperators)) + next;
        }
        if (c_.rarely(6)) text = u"not (" + text + u")";
        return text;
    }

    Text plainLine() {
        Text target = c_.of(kTargets);
        Text text = c_.of(kTextVariables);
        Text number = c_.of(kNumericVariables);
        switch (c_.below(24)) {
            case 16: return number + u" << " + number + c_.of(kOperators) + numericOperand();
            case 17: return number + u" << " + number + u" + " + call(1);
            case 18: return text + u" << " + call(1) + u" & \"-\" & " + number;
            case 19: return text + u" << " + call(1) + u" & " + call(2);
            case 20: return number + u" ~ " + number + u"/" + c_.of(kDivisors);
            case 21: return c_.of(kFailingLines);
            case 22: return text + u" << " + text + u" & " + call(1);
            case 0: return target + u"~" + expression(2);
            case 1: return target + u" ~ " + expression(2);
            case 2: return Text(c_.of(kNumericVariables)) + u"++";
            case 3: return Text(c_.of(kNumericVariables)) + u"--";
            case 4: return text + u" << " + text + u" & " + expression(1);
            case 5: return text + u" << " + text + u" & " + text;
            case 6: return Text(c_.of(kTextVariables)) + u" << " + text;
            case 7: return call(2);
            case 8: {
                // The button pressed decides later branches: the next run on one engine, whose
                // boxes answer otherwise, may store its variables in another order.
                Text box = u"ƒ1£System.messagebox(" + expression(1) + u" æ,Ø \"T\" æ,Ø " +
                           numericOperand() + u")ƒ1£";
                return c_.flag() ? Text(c_.of(kBoundedCounters)) + u" << " + box : box;
            }
            case 9: return target + u" << ƒ1£System.inputbox(\"p\" æ,Ø \"T\")ƒ1£";
            case 10: return u"®1©p®1© << " + expression(2);
            case 11: return u"®1©p®1©~" + expression(1);
            case 12: return c_.flag() ? u"exit" : u"exitx% << 1";
            case 13: return c_.rarely(2) ? text + u" << " + longLiteral() : call(1);
            default: return target + u" << " + expression(2);
        }
    }

    static Text blockNumber(int depth) { return Text(1, static_cast<char16_t>(u'1' + depth)); }

    /// An if block at `ifDepth`, with an else branch now and then; an else branch may hold
    /// the next if of a chain (`else if`, as the source writes it).
    /// The rest of a block line after its number: a condition in parentheses, or now and then
    /// a line that is a text assignment too (" << " between calls), whose condition is the
    /// whole rest and whose target is the block line's beginning.
    Text blockCondition(const Text& condition) {
        if (c_.rarely(12)) return u" " + call(1) + u" << " + call(2);
        return u" (" + condition + u")";
    }

    void ifBlock(std::vector<Text>& lines, int ifDepth, int whileDepth) {
        Text number = blockNumber(ifDepth);
        lines.push_back(u"if‹" + number + u"›" + blockCondition(condition()));
        statements(lines, ifDepth + 1, whileDepth);
        if (c_.flag()) {
            lines.push_back(u"else‹" + number + u"›");
            if (c_.flag() && ifDepth + whileDepth + 1 < kDeepestBlocks)
                ifBlock(lines, ifDepth + 1, whileDepth);
            else
                statements(lines, ifDepth + 1, whileDepth);
        }
        lines.push_back(u"endif‹" + number + u"›");
    }

    /// A while block: mostly a counter stepped towards its bound (up or down, its step first
    /// or last in the body), else any condition; its body may leave it by an exit under a
    /// condition.
    void whileBlock(std::vector<Text>& lines, int ifDepth, int whileDepth) {
        Text number = blockNumber(whileDepth);
        Text counter = c_.of(kBoundedCounters);
        bool down = c_.rarely(3);
        Text stepLine = counter + (down ? u"--" : u"++");
        Text condition;
        switch (c_.below(4)) {
            case 0: condition = counter + (down ? u">" : u"<") + c_.of(kLoopBounds); break;
            case 1: condition = counter + (down ? u">" : u"<") + numericOperand(); break;
            case 2:
                condition = counter + (down ? u">" : u"<") + c_.of(kLoopBounds) +
                            c_.of(kLogicalOperators) + comparison();
                break;
            default: condition = this->condition(); break;
        }
        lines.push_back(u"while‹" + number + u"›" + blockCondition(condition));
        bool stepLast = c_.rarely(3);
        if (!stepLast && !c_.rarely(4)) lines.push_back(stepLine);
        statements(lines, ifDepth, whileDepth + 1);
        if (c_.rarely(3) && ifDepth + whileDepth + 1 < kDeepestBlocks) {
            // A condition reading the counter after a minus: once the counter is negative,
            // "--" reads as "-1" on the text path.
            Text ifNumber = blockNumber(ifDepth);
            lines.push_back(u"if‹" + ifNumber + u"› (" + numericOperand() +
                            c_.of(kArithmeticOnVariables) + counter + c_.of(kComparisons) +
                            c_.of(kRemainders) + u")");
            lines.push_back(u"f%++");
            lines.push_back(u"endif‹" + ifNumber + u"›");
        }
        if (c_.rarely(4) && ifDepth + whileDepth + 1 < kDeepestBlocks) {
            Text exitNumber = blockNumber(ifDepth);
            lines.push_back(u"if‹" + exitNumber + u"› (" + comparison() + u")");
            lines.push_back(c_.rarely(4) ? u"exitx% << a%" : u"exit");
            lines.push_back(u"endif‹" + exitNumber + u"›");
        }
        if (stepLast) lines.push_back(stepLine);
        lines.push_back(u"loop‹" + number + u"›");
    }

    void statements(std::vector<Text>& lines, int ifDepth, int whileDepth) {
        for (std::size_t n = 1 + c_.below(kMostStatements); n > 0; --n) {
            std::size_t kind = c_.below(10);
            bool nested = ifDepth + whileDepth < kDeepestBlocks;
            if (kind < 6 || !nested)
                lines.push_back(plainLine());
            else if (kind < 8)
                ifBlock(lines, ifDepth, whileDepth);
            else
                whileBlock(lines, ifDepth, whileDepth);
        }
    }

private:
    Choices& c_;
};

DifferentialProgram programOf(const uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    ProgramBuilder builder(choices);
    DifferentialProgram program;
    program.stepLimit = kFuzzStepLimit;
    static const NumberFormat kFormats[] = {{}, {u',', u'.', true}, {u',', 0, false}};
    program.format = choices.of(kFormats);
    for (std::size_t n = choices.below(4); n > 0; --n)
        program.buttonAnswers.push_back(static_cast<int>(1 + choices.below(7)));
    static const char16_t* const kAnswers[] = {u"", u"abc", u"12", u"1,5", u"-0", u"\"q\""};
    for (std::size_t n = choices.below(3); n > 0; --n)
        program.inputAnswers.push_back(choices.of(kAnswers));
    // The random sequence belongs to the whole process: a program only reads one it restarted.
    program.lines = {u"ƒ1£Numeric.rnd(-1)ƒ1£",
                     u"a% << " + Text(choices.of(kCounterStarts)),
                     u"b% << " + builder.numericOperand(),
                     u"f% << " + builder.numericOperand(),
                     u"t$ << " + builder.textOperand(),
                     u"s$ << " + builder.textOperand()};
    builder.statements(program.lines, 0, 0);
    return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    DifferentialProgram program = programOf(data, size);
    // Set when a slow or failing input is looked at by hand: its program is shown first.
    static const bool kShowProgram = std::getenv("TANDREL_FUZZ_SHOW_PROGRAM") != nullptr;
    if (kShowProgram)
        std::fprintf(stderr, "%s", tandrel::testing::describeProgram(program).c_str());
    if (auto difference = tandrel::testing::preparedDifference(program)) {
        std::fprintf(stderr, "prepared execution differs from the text path, %s\n%s",
                     difference->c_str(), tandrel::testing::describeProgram(program).c_str());
        std::abort();
    }
    return 0;
}
