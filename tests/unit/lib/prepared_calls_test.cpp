// Prepared library calls of a line: the same texts, boxes and failures as the text path alone.
#include "lib/prepared_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "engine_test.h"
#include "eval/expression.h"
#include "lib/call_readings.h"
#include "lib/library.h"
#include "library_test_support.h"
#include "tandrel/engine.h"

namespace tandrel::testing {
namespace {

/// What one expansion or evaluation gave: its text or its failure, and what it showed.
struct Outcome {
    std::string result;
    std::vector<UiEvent> events;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    out << outcome.result << " [";
    for (const UiEvent& event : outcome.events) out << event.kind << ":" << u8(event.text) << " ";
    return out << "]";
}

/// An engine with the variables the lines read, prepared execution on or off.
struct Side : EngineOnPlatform {
    explicit Side(bool prepared) {
        stateOf(engine).preparedExecution = prepared;
        engine.add_var(u"a$", u"\"abcdef\"");
        engine.add_var(u"t$", u"\"xyz\"");
        // A text whose characters read as a call marker once they are put into the line.
        engine.add_var(u"f$", u"\"\u01922\u00A3x\"");
        engine.add_var(u"i%", u"7");
        platform.inputAnswers = {u"one", u"two", u"three", u"four", u"five", u"six"};
    }

    Outcome run(bool evaluating, const Text& line) {
        platform.events.clear();
        Outcome outcome;
        try {
            Value value = evaluating ? engine.Eval2(line) : engine.EvalFunc(line);
            outcome.result = u8(value.textForm());
        } catch (const Failure& failure) {
            outcome.result = std::string("failure: ") + failure.what();
        }
        outcome.events = platform.events;
        return outcome;
    }
};

const Text kLength = marked(1, u"String.length(\"abc\")");

// Every line runs three times on each side: the first run of a line takes the text path, the
// later ones its prepared calls, when the line is one they cover.
TEST(PreparedCalls, AgreeWithTheTextPath) {
    const std::vector<Text> lines = {
        kLength,
        marked(1, u"String.mid(\"abcdefghij\"" + kSep + u"(i%|5)+1" + kSep + u"3)") +
            u" & \"-\" & " + marked(2, u"String.length(t$)"),
        u"n%+" + marked(2, u"String.length(t$)"),
        // Identical calls of one number run once; different ones from the left.
        marked(1, u"System.messagebox(\"a\")") + u" & " + marked(1, u"System.messagebox(\"a\")"),
        marked(1, u"System.messagebox(\"a\")") + u" & " + marked(1, u"System.messagebox(\"b\")"),
        marked(1, u"System.inputbox(\"q\")") + u" & " + marked(1, u"System.inputbox(\"q\")") +
            u" & " + marked(2, u"System.inputbox(\"q\")"),
        marked(3, u"System.messagebox(\"three\")") + u" & " +
            marked(1, u"System.messagebox(\"one\")") + u" & " +
            marked(2, u"System.messagebox(\"two\")"),
        marked(10, u"String.length(\"abc\")") + u"x" + marked(9, u"String.length(a$)"),
        // Prefixes without a routine take the latest result of the line, or nothing.
        marked(1, u"String.length(\"abcd\")") + u"+" + marked(2, u"Database.x()"),
        marked(1, u"Database.x()") + u"+" + marked(2, u"String.length(\"ab\")"),
        marked(1, u"String.left(a$" + kSep + u"2)") + u" & " + marked(2, u"Database.x()") + u" & " +
            marked(3, u"Database.y()"),
        marked(1, u"Numeric.sqr(2)") + u" & " + marked(2, u"Database.x()"),
        marked(1, u"String.length(a$)") + u" & " + marked(2, u"Database.x()"),
        marked(1, u"String.left(f$" + kSep + u"20)") + u" & " + marked(2, u"Database.x()"),
        marked(1, u"Application.f(1" + kSep + u"2)") + marked(1, u"nodot()"),
        marked(1, u"Printer.()") + marked(2, u"Printer.print(\"x\")"),
        marked(1, u"Form.\u00A22\u00A4.caption()"),
        marked(1, u"Form.\u00A2x\u00A4.caption()"),
        marked(1, u"Recordset.\u00A22\u00A4.f()") + u"+1",
        // Unknown functions, wrong counts and failures, with boxes before them.
        marked(1, u"String.nothing()"),
        marked(1, u"String.left(\"a\")"),
        marked(1, u"System.messagebox(\"before\")") + u" & " + marked(2, u"Numeric.sqr(-1)") +
            u" & " + marked(3, u"System.messagebox(\"after\")"),
        // A result that holds a marker: the passes after it read it, as the text path does.
        marked(1, u"String.left(f$" + kSep + u"20)") + u" & " + marked(2, u"String.length(\"ab\")"),
        marked(1, u"String.left(f$" + kSep + u"20)") + u" & " +
            marked(3, u"String.length(\"ab\")") + u"\u01922\u00A3",
        // Lines the prepared calls do not cover: nested calls, unpaired or odd markers.
        marked(3, u"String.left(" + marked(2, u"String.mid(a$" + kSep + u"2" + kSep + u"3)") +
                      kSep + u"1)"),
        u"\u01921\u00A3String.length(\"a\")",
        u"\u019201\u00A3String.length(\"a\")\u019201\u00A3",
        u"\u01921\u00A3a(\u01922\u00A3)\u01921\u00A3\u01922\u00A3",
        u"\u0192x\u00A3" + kLength,
        marked(40000, u"String.length(\"a\")"),
        marked(1, u"String.length(\"a\u00A3b\")"),
        marked(1, u""),
        u"1+2",
    };
    for (bool evaluating : {false, true}) {
        Side prepared(true);
        Side textPath(false);
        for (const Text& line : lines)
            for (int pass = 0; pass < 3; ++pass)
                EXPECT_EQ(prepared.run(evaluating, line), textPath.run(evaluating, line))
                    << u8(line) << " pass " << pass << (evaluating ? " (Eval2)" : " (EvalFunc)");
    }
}

/// A platform whose first message box evaluates `line` again, after storing another text in
/// t$: the line's calls run inside a run of their own.
struct ReenteringPlatform : RecordingPlatform {
    MainT* engine = nullptr;
    Text line;
    std::string inner;
    int depth = 0;
    int messageBox(const Text& text, const Text& title, int style) override {
        int answer = RecordingPlatform::messageBox(text, title, style);
        if (depth++ == 0) {
            engine->add_var(u"t$", u"\"inner\"");
            inner = u8(engine->Eval2(line).textForm());
        }
        --depth;
        return answer;
    }
};

// The results of the outer run stay its own while the same line runs again from its box.
TEST(PreparedCalls, KeepTheirResultsWhileTheirLineRunsAgainFromABox) {
    const Text line = marked(1, u"String.left(t$" + kSep + u"3)") + u" & " +
                      marked(2, u"System.messagebox(\"q\")") + u" & " +
                      marked(3, u"String.length(t$)");
    auto observed = [&line](bool prepared) {
        ReenteringPlatform platform;
        MainT engine{platform};
        platform.engine = &engine;
        platform.line = line;
        stateOf(engine).preparedExecution = prepared;
        std::string seen;
        for (int pass = 0; pass < 3; ++pass) {
            engine.add_var(u"t$", u"\"outer\"");
            seen += u8(engine.Eval2(line).textForm()) + " / " + platform.inner + "\n";
        }
        return seen;
    };
    const std::string prepared = observed(true);
    EXPECT_EQ(prepared, observed(false));
    EXPECT_EQ(prepared.substr(0, prepared.find('\n')), "\"out15\" / \"inn15\"");
}

// Number arguments taken as numbers (whole numbers written as the number form writes them, and
// plans' whole results) read as the text path reads their texts, in both number formats, with
// the same failures and boxes; the arguments are all evaluated before any is read.
TEST(PreparedCalls, NumberArgumentsAgreeWithTheTextPath) {
    const std::vector<Text> numbers = {u"3",
                                       u"-3",
                                       u"0",
                                       u"-0",
                                       u"007",
                                       u"1,5",
                                       u"2.5",
                                       u"1.234,5",
                                       u"0.4",
                                       u"40000",
                                       u"i%",
                                       u"i%+1",
                                       u"-i%",
                                       u"(i%|5)+1",
                                       u"i%/2",
                                       u"i%-i%",
                                       u"i%*0-0",
                                       u"k%",
                                       u"\"2\"",
                                       u"x",
                                       u"1E+3",
                                       u"999999999999999",
                                       u"1000000000000000",
                                       u"2147483648",
                                       u"i%*100000000000000"};
    std::vector<Text> lines;
    for (const Text& n : numbers) {
        lines.push_back(marked(1, u"String.mid(\"abcdefghij\"" + kSep + n + kSep + u"2)"));
        lines.push_back(marked(1, u"String.mid(a$" + kSep + u"2" + kSep + n + u")"));
        lines.push_back(marked(1, u"String.mid(a$" + kSep + n + kSep + u"k%)"));
        lines.push_back(marked(1, u"String.left(\"abc\"" + kSep + n + u")"));
        lines.push_back(marked(1, u"String.right(t$" + kSep + n + u")"));
        lines.push_back(marked(1, u"Numeric.sqr(" + n + u")"));
    }
    for (Text i : {u"7", u"-2", u"0", u"2.5"}) {
        for (bool comma : {false, true}) {
            Side prepared(true);
            Side textPath(false);
            for (Side* side : {&prepared, &textPath}) {
                if (comma) side->platform.format = NumberFormat{u',', u'.', true};
                side->engine.add_var(u"i%", i);
            }
            for (const Text& line : lines)
                for (int pass = 0; pass < 3; ++pass)
                    EXPECT_EQ(prepared.run(false, line), textPath.run(false, line))
                        << u8(line) << " i% " << u8(i) << (comma ? " comma" : " point") << " pass "
                        << pass;
        }
    }
}

// Lines that join calls, literals and variables with " & " are evaluated from the calls'
// results and the stored texts while those are literals or whole numbers; any other text
// (quotes inside, an empty result, a fraction, a property marker, a missing variable) is left
// to the text path, which must give the same.
TEST(PreparedCalls, JoinsAgreeWithTheTextPath) {
    const Text mid = marked(1, u"String.mid(\"abcdefghij\"" + kSep + u"(i%|5)+1" + kSep + u"3)");
    const Text length = marked(2, u"String.length(t$)");
    const std::vector<Text> lines = {
        mid + u" & \"-\" & i%",
        mid,
        length,
        length + u" & " + length,
        u"\"n=\" & " + length + u" & \"\" & a$",
        mid + u" & " + marked(2, u"String.length(\"\")"),
        marked(1, u"String.left(q$" + kSep + u"9)") + u" & \"x\"",
        marked(1, u"String.left(p$" + kSep + u"9)") + u" & \"x\"",
        marked(1, u"String.left(f$" + kSep + u"9)") + u" & \"x\"",
        marked(1, u"Numeric.sqr(2)") + u" & \"x\"",
        marked(1, u"Numeric.toString(i%-20)") + u" & n%",
        marked(1, u"String.find(t$" + kSep + u"\"z\")") + u" & r%",
        mid + u" & missing$",
        mid + u" & b@",
        mid + u" & d%",
        mid + u" & \"a\u00AE1\u00A9\"",
        mid + u" & \"a & b\"",
        mid + u" &\"-\"",
        mid + u" & ",
        mid + u" & \"open",
        mid + u"&\"-\"",
        u"\"a\" " + mid,
        mid + u" & i% & i%+1",
    };
    Side prepared(true);
    Side textPath(false);
    for (Side* side : {&prepared, &textPath}) {
        side->engine.add_var(u"q$", u"\"a\"b\"");
        side->engine.add_var(u"p$", u"\"\u00AE1\u00A9\"");
        side->engine.set_prp(u"1", u"\"property\"");
        side->engine.add_var(u"n%", u"-12");
        side->engine.add_var(u"r%", u"0");
        side->engine.add_var(u"d%", u"2.5");
        side->engine.add_var(u"b@", u"true");
    }
    for (const Text& line : lines)
        for (int pass = 0; pass < 4; ++pass)
            EXPECT_EQ(prepared.run(true, line), textPath.run(true, line))
                << u8(line) << " pass " << pass;
}

// Lines that are formulas once their calls' places hold whole numbers are evaluated by a plan
// while every result is a whole number in the number form and the plan covers the pass; any
// other result or value is left to the text path, which must give the same.
TEST(PreparedCalls, FormulasAgreeWithTheTextPath) {
    const Text length = marked(2, u"String.length(t$)");
    auto number = [](const char16_t* text) {
        return marked(1, u"String.toNumeric(\"" + Text(text) + u"\")");
    };
    const std::vector<Text> lines = {
        u"n%+" + length,
        u"(" + length + u"<10)",
        length + u"*" + length,
        u"2*(" + length + u"+1)-n%",
        u"i%*" + length + u"-n%",
        length + u"==3",
        u"n%-" + number(u"-3"),
        u"n%+" + number(u"-3"),
        number(u"999999999999999") + u"+1",
        number(u"1.5") + u"+1",
        number(u"007") + u"+1",
        number(u"-0") + u"+1",
        number(u"5") + u"/" + number(u"0"),
        number(u"7") + u"\\2|" + length,
        u"n%+" + marked(1, u"Application.f()"),
        u"n% + " + length,
        u"n%+" + length + u" ",
        u"5" + length,
        length + u"5",
        u"x" + length,
        length + u"x%",
        u"not " + length,
        u"(" + length + u")" + u"(" + length + u")",
        u"-" + length + u"--" + length,
        length + u"++",
    };
    for (Text n : {u"-12", u"0", u"5", u"2.5", u"\"x\"", u"1E+20"}) {
        Side prepared(true);
        Side textPath(false);
        for (Side* side : {&prepared, &textPath}) side->engine.add_var(u"n%", n);
        for (const Text& line : lines)
            for (int pass = 0; pass < 4; ++pass)
                EXPECT_EQ(prepared.run(true, line), textPath.run(true, line))
                    << u8(line) << " n% " << u8(n) << " pass " << pass;
    }
}

// A join that keeps meeting results it does not cover is given up, still with the text
// path's results.
TEST(PreparedCalls, JoinsThatKeepMissingAreGivenUp) {
    const Text line = marked(1, u"String.left(q$" + kSep + u"9)") + u" & \"x\"";
    Side prepared(true);
    Side textPath(false);
    for (Side* side : {&prepared, &textPath}) side->engine.add_var(u"q$", u"\"a\"b\"");
    for (int pass = 0; pass < 40; ++pass)
        EXPECT_EQ(prepared.run(true, line), textPath.run(true, line)) << pass;
    auto calls = stateOf(prepared.engine).callReadings->prepared(line);
    ASSERT_NE(calls, nullptr);
    EXPECT_TRUE(calls->valueMisses().givenUp());
}

// A call put together without its reading's argument forms (as a tool or a test does) reads
// its arguments as one made from a reading.
TEST(PreparedCalls, ArgumentsWithoutTheirFormsAreReadFromTheirTexts) {
    Side side(true);
    const Text callText = u"String.find(a$" + kSep + u"\"cd\"" + kSep + u"1+1)";
    ArgList args{u"a$", u"\"cd\"", u"1+1"};
    std::vector<PlannedExpression> plans(args.size());
    LibraryCall call{stateOf(side.engine), callText, args, 1, plans};
    Text held;
    EXPECT_EQ(argumentTextView(call, 0, held), u"abcdef");
    EXPECT_EQ(argumentTextView(call, 1, held), u"cd");
    EXPECT_EQ(argumentTextView(call, 2, held), u"2");
}

// The line after each call is held to the 16-bit length: a text of 32,766 characters is
// the longest it may grow to.
TEST(PreparedCalls, KeepTheLengthLimitOfTheExpandedLine) {
    const Text line = marked(1, u"String.left(t$" + kSep + u"40000)") + u"x";
    for (std::size_t expanded : {std::size_t{kMaxPosition} - 1, std::size_t{kMaxPosition}}) {
        // The result is the text between quotes; the line adds "x".
        Text stored = u"\"" + Text(expanded - 3, u'y') + u"\"";
        Side prepared(true);
        Side textPath(false);
        prepared.engine.add_var(u"t$", stored);
        textPath.engine.add_var(u"t$", stored);
        for (int pass = 0; pass < 3; ++pass) {
            Outcome outcome = prepared.run(false, line);
            EXPECT_EQ(outcome, textPath.run(false, line)) << expanded;
            bool fails = outcome.result.find("the expanded line") != std::string::npos;
            EXPECT_EQ(fails, expanded == std::size_t{kMaxPosition}) << outcome.result;
        }
    }
}

TEST(PreparedCalls, AreMadeTheSecondTimeALineRuns) {
    CallReadings readings;
    EXPECT_EQ(readings.prepared(kLength), nullptr);
    auto prepared = readings.prepared(kLength);
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(readings.prepared(kLength), prepared);
    // A line they do not cover is remembered as such.
    const Text nested = marked(2, u"String.length(" + kLength + u")");
    EXPECT_EQ(readings.prepared(nested), nullptr);
    EXPECT_EQ(readings.prepared(nested), nullptr);
    EXPECT_EQ(readings.preparedLines(), 2u);
}

// A loop hands the same text object over on every pass; a text object whose characters
// changed is another line.
TEST(PreparedCalls, AreFoundByTheLineNotByWhereItIsHeld) {
    CallReadings readings;
    Side side(true);
    Text line = kLength;
    readings.prepared(line);
    ASSERT_NE(readings.prepared(line), nullptr);
    EXPECT_EQ(readings.prepared(line)->expand(stateOf(side.engine)), u"3");
    line = marked(1, u"String.length(\"abcd\")");
    EXPECT_EQ(readings.prepared(line), nullptr);
    ASSERT_NE(readings.prepared(line), nullptr);
    EXPECT_EQ(readings.prepared(line)->expand(stateOf(side.engine)), u"4");
    Text copy = kLength;
    ASSERT_NE(readings.prepared(copy), nullptr);
    EXPECT_EQ(readings.prepared(copy)->expand(stateOf(side.engine)), u"3");
}

TEST(PreparedCalls, StartAfreshPastTheirLimit) {
    CallReadings readings;
    auto line = [](std::size_t i) {
        return marked(1, u"String.length(" + decimalText(static_cast<long long>(i)) + u")");
    };
    for (std::size_t i = 0; i < kMaxPreparedLines; ++i) readings.prepared(line(i));
    EXPECT_EQ(readings.preparedLines(), kMaxPreparedLines);
    auto kept = readings.prepared(line(0));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(readings.preparedLines(), kMaxPreparedLines);

    readings.prepared(line(kMaxPreparedLines));
    EXPECT_EQ(readings.preparedLines(), 1u);
    // A prepared line handed out before stays whole for the expansion still running it.
    Side side(true);
    EXPECT_EQ(kept->expand(stateOf(side.engine)), u"1");
}

// A line that keeps its calls gets what its text would find, also after the memory started
// afresh (the calls it held then are let go, and its text finds them again).
TEST(PreparedCalls, KeptByALineAreTheOnesItsTextFinds) {
    CallReadings readings;
    CallSite site;
    std::shared_ptr<const PreparedCalls> found;
    EXPECT_EQ(site.prepared(readings, kLength, found), nullptr);
    EXPECT_EQ(site.targetSlot(), nullptr);
    const PreparedCalls* first = site.prepared(readings, kLength, found);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(site.targetSlot(), nullptr);
    EXPECT_EQ(site.prepared(readings, kLength, found), first);
    EXPECT_EQ(readings.prepared(kLength).get(), first);
    for (std::size_t i = 0; i <= kMaxPreparedLines; ++i)
        readings.prepared(
            marked(1, u"String.left(" + decimalText(static_cast<long long>(i)) + u")"));
    {
        // Calls still running stay with the site until they end.
        PreparedCalls::ResultsInUse running(*first);
        EXPECT_EQ(site.prepared(readings, kLength, found), first);
    }
    EXPECT_EQ(site.prepared(readings, kLength, found), nullptr);
    const PreparedCalls* again = site.prepared(readings, kLength, found);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(site.prepared(readings, kLength, found), again);
    EXPECT_EQ(readings.prepared(kLength).get(), again);
    // Held calls need no lookup.
    found.reset();
    EXPECT_EQ(site.prepared(readings, kLength, found), again);
    EXPECT_EQ(found, nullptr);

    // Another text of the same line (a block line that also assigns) gets its own calls.
    const Text other = marked(1, u"String.length(\"abcd\")");
    EXPECT_EQ(site.prepared(readings, other, found), nullptr);
    const PreparedCalls* second = site.prepared(readings, other, found);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(found.get(), second);
    EXPECT_EQ(readings.prepared(other).get(), second);
    EXPECT_EQ(site.prepared(readings, kLength, found), again);
}

TEST(PreparedCalls, StartAfreshPastTheirCharacters) {
    CallReadings readings;
    constexpr std::size_t kLineLength = 256;
    auto sized = [](std::size_t i) {
        Text line = marked(1, u"String.length(" + decimalText(static_cast<long long>(i)) + u")");
        return line + Text(kLineLength - line.size(), u' ');
    };
    constexpr std::size_t kFitting = kMaxPreparedLineCharacters / kLineLength;
    for (std::size_t i = 0; i < kFitting; ++i) readings.prepared(sized(i));
    EXPECT_EQ(readings.preparedLineCharacters(), kMaxPreparedLineCharacters);
    EXPECT_EQ(readings.preparedLines(), kFitting);

    readings.prepared(kLength);
    EXPECT_EQ(readings.preparedLines(), 1u);
    EXPECT_EQ(readings.preparedLineCharacters(), kLength.size());
}

}  // namespace
}  // namespace tandrel::testing
