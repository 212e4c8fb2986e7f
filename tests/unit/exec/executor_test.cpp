// The statement executor: the line tests, blocks, the exit flag and the run-time failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "engine_test.h"
#include "exec_failure.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

// Compiled lines are written here with < > for the block markers and ' for double quotes.
Text compiled(const std::string& line) {
    Text out;
    for (char c : line) {
        if (c == '<' && out.size() >= 2 && out.substr(out.size() - 2) != u" <" &&
            (out.ends_with(u"if") || out.ends_with(u"else") || out.ends_with(u"while") ||
             out.ends_with(u"loop")))
            out += u'\u2039';
        else if (c == '>' && !out.empty() && out.find(u'\u2039') != Text::npos &&
                 out.find(u'\u203A') == Text::npos)
            out += u'\u203A';
        else if (c == '\'')
            out += u'"';
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

LineList script(std::initializer_list<const char*> lines) {
    LineList out;
    for (const char* line : lines) out.push_back(compiled(line));
    return out;
}

class Executor : public testing::EngineTest {
protected:
    // Lines run on a fresh engine, and what they leave in one variable.
    struct StoredTextCase {
        std::initializer_list<const char*> lines;
        const char16_t* text;
        std::size_t boxes;
    };
    void checkStoredTexts(std::span<const StoredTextCase> cases, const Text& name) {
        for (const StoredTextCase& c : cases) {
            MainT fresh{platform};
            platform.events.clear();
            LineList lines = script(c.lines);
            fresh.Exec(lines, false);
            EXPECT_EQ(platform.boxTexts().size(), c.boxes) << *c.lines.begin();
            EXPECT_EQ(fresh.get_var(name).textForm(), c.text) << *c.lines.begin();
        }
    }

    Text var(const Text& name) { return engine.get_var(name).textForm(); }
    void run(LineList lines) { engine.Exec(lines, false); }
    std::string failureOf(LineList lines) { return testing::execFailure(engine, lines); }
};

TEST_F(Executor, TheMarkerHelperWritesCompiledLines) {
    EXPECT_EQ(compiled("if<1> ('a'<b)"), u"if\u20391\u203A (\"a\"<b)");
    EXPECT_EQ(compiled("x$ << 'a'"), u"x$ << \"a\"");
    EXPECT_EQ(compiled("endif<12>"), u"endif\u203912\u203A");
}

// --- Behaviour that needs no expression evaluation ---

TEST_F(Executor, AListWithoutElementsFails) {
    LineList none;
    EXPECT_THROW(engine.Exec(none, false), Failure);
}

TEST_F(Executor, LastIndexIsA16BitPosition) {
    LineList atLimit(32768);
    atLimit.back() = u"exit";
    run(atLimit);
    EXPECT_TRUE(stateOf(engine).stopFlag);

    stateOf(engine).stopFlag = false;
    LineList past(32769);
    past.front() = u"exit";
    EXPECT_THROW(run(past), Failure);
    EXPECT_FALSE(stateOf(engine).stopFlag) << "nothing may run before the size check";
}

TEST_F(Executor, LinesOfNoKindDoNothing) {
    run(script({"", "loop<1>", "else<1>", "endif<1>", "#include x", "plain words", "exi"}));
    EXPECT_TRUE(platform.events.empty());
    EXPECT_FALSE(stateOf(engine).stopFlag);
}

TEST_F(Executor, StepLines) {
    const std::pair<const char16_t*, const char16_t*> increments[] = {
        {u"3.00", u"4"}, {u"2.5", u"3.5"}, {u"-1", u"0"}, {u" 7 ", u"8"}, {u"1e3", u"1001"}};
    for (auto [before, after] : increments) {
        engine.add_var(u"n%", before);
        run(script({"n%++"}));
        EXPECT_EQ(var(u"n%"), after) << toUtf8(before);
    }
    engine.add_var(u"n%", u"3.00");
    run(script({"n%--"}));
    EXPECT_EQ(var(u"n%"), u"2");
    EXPECT_TRUE(platform.events.empty());
}

TEST_F(Executor, StepLinesFollowTheLocale) {
    platform.format = NumberFormat{u',', u'.', true};
    engine.add_var(u"n%", u"1.234,50");
    run(script({"n%++"}));
    EXPECT_EQ(var(u"n%"), u"1235,5");
    platform.format = NumberFormat{u'.', 0, false};
    engine.add_var(u"n%", u"-0.5");
    run(script({"n%++"}));
    EXPECT_EQ(var(u"n%"), u".5");
}

TEST_F(Executor, ARunReadsTheNumberFormatOnce) {
    LineList lines = script({"n% << 0", "while<1> (n%<3)", "n%++", "", "loop<1>"});
    lines[3] = u"r% << \u01921\u00a3Numeric.sqr(n%)\u01921\u00a3";
    run(lines);
    EXPECT_EQ(platform.formatReads, 1);
    EXPECT_EQ(var(u"r%"), u"1.73205080756888");
    EXPECT_EQ(engine.FormatEval(u"\u01921\u00a3Numeric.sqr(4)\u01921\u00a3"), u"2");
    EXPECT_GT(platform.formatReads, 1);  // outside a run, each call reads it afresh
}

TEST_F(Executor, StepOnAMissingOrNonNumericVariableFails) {
    EXPECT_THROW(run(script({"gone%++"})), Failure);
    expectBoxTexts({u"Variável não encontrada: 'gone%'"});
    engine.add_var(u"t%", u"abc");
    EXPECT_THROW(run(script({"t%++"})), Failure);
    EXPECT_EQ(var(u"t%"), u"abc");
}

TEST_F(Executor, StepWithBothOperatorsAtNoOperatorStoresTheTextBack) {
    engine.add_var(u"a--b++", u"not a number");
    // "--" at 2 and "++" at 5 give position 7, which holds "xy": the text is stored back.
    run(script({"a--b++xy"}));
    EXPECT_EQ(var(u"a--b++"), u"not a number");
}

TEST_F(Executor, ExitAtTheTopLevelSkipsTheRestAndTheFlagStays) {
    engine.add_var(u"n%", u"1");
    run(script({"exit", "n%++", "if<1> (missing endif)"}));
    EXPECT_EQ(var(u"n%"), u"1");
    EXPECT_TRUE(stateOf(engine).stopFlag);
    run(script({"n%++"}));
    EXPECT_EQ(var(u"n%"), u"1");
}

TEST_F(Executor, AnExitLineStillRunsItsOtherTests) {
    engine.add_var(u"exit %", u"1");
    // "exit" stands alone at the start, and the line is also a step line on "exit %".
    run(script({"exit %++"}));
    EXPECT_EQ(var(u"exit %"), u"2");
    EXPECT_TRUE(stateOf(engine).stopFlag);
}

TEST_F(Executor, NamesThatBeginWithExitAreNoExit) {
    engine.add_var(u"exitCount%", u"1");
    run(script({"exitCount%++", "exitCount%++"}));
    EXPECT_EQ(var(u"exitCount%"), u"3");
    EXPECT_FALSE(stateOf(engine).stopFlag);
}

TEST_F(Executor, MissingClosingLinesFailBeforeAnythingOfTheBlockRuns) {
    struct Case {
        LineList lines;
        const char* needle;
    };
    const Case cases[] = {
        {script({"if<1> (gone%)", "n%++"}), "endif"},
        {script({"if<1> (gone%)", "n%++", "else<1>", "n%++"}), "endif"},
        {script({"if<2> (gone%)", "n%++", "endif<1>"}), "endif"},
        {script({"while<1> (gone%)", "n%++", "loop<2>"}), "loop"},
        {script({"while<1> (gone%)"}), "loop"},
    };
    for (const Case& c : cases) {
        engine.add_var(u"n%", u"1");
        EXPECT_NE(failureOf(c.lines).find(c.needle), std::string::npos);
        EXPECT_EQ(var(u"n%"), u"1");
        EXPECT_TRUE(platform.events.empty()) << "the condition must not have been evaluated";
    }
}

TEST_F(Executor, BlockNumbersMustBeNumbers) {
    for (const char* line : {"if<a> (1)", "while<> (1)", "if<99999> (1)"}) {
        LineList lines = script({line, "endif<1>", "loop<1>"});
        EXPECT_THROW(run(lines), Failure) << line;
    }
    EXPECT_THROW(run(LineList{u"if\u20391 (1)", u"endif\u20391\u203A"}), Failure);
}

TEST_F(Executor, LinesBeforeAFailureStayDone) {
    engine.add_var(u"n%", u"1");
    EXPECT_THROW(run(script({"n%++", "if<1> (1)"})), Failure);
    EXPECT_EQ(var(u"n%"), u"2");
}

// --- Behaviour that evaluates expressions ---

// The innermost line whose tests failed is the place of the failure, 1-based in the list;
// a failure before any line ran has line 0.
TEST_F(Executor, FailuresArePlacedAtTheirLine) {
    struct Case {
        LineList lines;
        int line;
    };
    const Case cases[] = {
        {script({"x% << 1", "y% << (1"}), 2},
        {script({"i% << 0", "while<1> (i%<2)", "i%++", "if<1> (i%==2)", "z% << (i%", "endif<1>",
                 "loop<1>"}),
         5},
        {script({"if<1> (-1)", "x% << 1"}), 1},
        {LineList{}, 0},
    };
    for (const Case& c : cases) {
        LineList lines = c.lines;
        EXPECT_THROW(engine.Exec(lines, false), Failure);
        std::optional<SourceLine> place = lastFailureLocation(engine);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(place->line, c.line);
        EXPECT_EQ(place->text, c.line > 0 ? lines[c.line - 1] : Text());
        EXPECT_TRUE(place->file.empty());
    }
    run(script({"x% << 1"}));
    EXPECT_FALSE(lastFailureLocation(engine).has_value());
}

// An observer sees every line as it starts, the while line again before each later test,
// and every stored value.
TEST_F(Executor, AnObserverSeesLinesAndStoredValues) {
    struct Recorder : ExecutionObserver {
        std::vector<std::string> seen;
        void lineStarts(std::size_t index, const Text&) override {
            seen.push_back(std::to_string(index));
        }
        void stored(const Text& target, const Text& text) override {
            seen.push_back(toUtf8(target) + "=" + toUtf8(text));
        }
    } recorder;
    setExecutionObserver(engine, &recorder);
    run(script({"i% << 0", "while<1> (i%<2)", "i%++", "loop<1>", "x$ << 'a'"}));
    setExecutionObserver(engine, nullptr);
    run(script({"y% << 1"}));
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"0", "i%=0", "1", "2", "i%=1", "1", "2",
                                                       "i%=2", "1", "3", "4", "x$=\"a\""}));
}

// An if block's line is one executed line, then the lines of the branch that runs; its else
// and endif lines are never visited. A run may execute exactly as many lines as it started.
TEST_F(Executor, AnObserverSeesTheLinesOfTheBranchThatRuns) {
    struct Recorder : ExecutionObserver {
        std::vector<std::string> seen;
        std::size_t lines = 0;
        void lineStarts(std::size_t index, const Text&) override {
            seen.push_back(std::to_string(index));
            ++lines;
        }
        void stored(const Text& target, const Text& text) override {
            seen.push_back(toUtf8(target) + "=" + toUtf8(text));
        }
    };
    struct Case {
        const char* what;
        LineList lines;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"an if/else in a loop",
         script({"i% << 0", "while<1> (i%<2)", "i%++", "if<1> (i%==1)", "a% << 1", "else<1>",
                 "b% << 2", "endif<1>", "loop<1>"}),
         {"0", "i%=0", "1", "2", "i%=1", "3", "4", "a%=1", "1", "2", "i%=2", "3", "6", "b%=2", "1",
          "8"}},
        {"a false if without else and a true if with no lines",
         script({"if<1> (0)", "x% << 1", "endif<1>", "if<2> (-1)", "endif<2>", "y% << 2"}),
         {"0", "3", "5", "y%=2"}},
        {"an else-if chain",
         script({"n% << 5", "if<1> (n%<3)", "a% << 1", "else<1>", "if<2> (n%<6)", "b% << 1",
                 "else<2>", "c% << 1", "endif<2>", "endif<1>", "z% << 0"}),
         {"0", "n%=5", "1", "4", "5", "b%=1", "10", "z%=0"}},
        {"an empty else branch",
         script({"if<1> (0)", "a% << 1", "else<1>", "endif<1>", "z% << 0"}),
         {"0", "4", "z%=0"}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        MainT fresh{platform};
        setExecutionObserver(fresh, &recorder);
        LineList lines = c.lines;
        fresh.Exec(lines, false);
        EXPECT_EQ(recorder.seen, c.seen) << c.what;
        setExecutionObserver(fresh, nullptr);
        for (std::uint64_t limit : {recorder.lines, recorder.lines - 1}) {
            MainT limited{platform};
            limited.setLimits({limit, std::nullopt});
            lines = c.lines;
            EXPECT_EQ(testing::execFailure(limited, lines) == "no failure", limit == recorder.lines)
                << c.what << ", step limit " << limit;
        }
    }
}

TEST_F(Executor, AssignmentLinesWriteTwoDecimals) {
    run(script({"x% ~ 1/3", "y% ~ 1234.5", "z% ~ 0-2"}));
    EXPECT_EQ(var(u"x%"), u"0.33");
    EXPECT_EQ(var(u"y%"), u"1234.50");
    EXPECT_EQ(var(u"z%"), u"-2.00");
    platform.format = NumberFormat{u'.', u',', true};
    run(script({"y% ~ 1234.5"}));
    EXPECT_EQ(var(u"y%"), u"1,234.50");
}

TEST_F(Executor, TextAssignmentLines) {
    run(script(
        {"x$ << 'a' & 'b'", "n% << 1+2", "b@ << true", "s$ << 'C++ a~b -----'", "t$ << 'x << y'"}));
    EXPECT_EQ(var(u"x$"), u"\"ab\"");
    EXPECT_EQ(var(u"n%"), u"3");
    EXPECT_EQ(var(u"b@"), u"true");
    EXPECT_EQ(var(u"s$"), u"\"C++ a~b -----\"");
    EXPECT_EQ(var(u"t$"), u"\"x << y\"");
    EXPECT_TRUE(platform.events.empty());
}

// A text that extends itself is joined onto in place; the result is the one Eval2 gives.
TEST_F(Executor, TextAssignmentsOntoTheirOwnTarget) {
    const StoredTextCase cases[] = {
        {{"i% << 0", "t$ << ''", "while<1> (i%<4)", "i%++", "t$ << t$ & i% & '.'", "loop<1>"},
         u"\"1.2.3.4.\"",
         0},
        {{"t$ << 'a' 'b'", "t$ << t$ & 'c'"}, u"\"a\"\"bc\"", 0},  // two literals
        {{"t$ << 'ab'", "t$ << t$ & t$ & t$"}, u"\"ababab\"", 0},
        {{"t$ << 'a'", "t$ << t$ & 'u", "t$ << t$ & 'v'"}, u"\"au&\"v\"", 0},  // no closing quote
        // (1/0) gives a lone quote, so t$ is left without its closing one.
        {{"t$ << 'a'", "t$ << t$ & (1/0)", "t$ << t$ & 'w'"}, u"\"a&\"w\"", 1},
        {{"t$ << 'a'", "t$ << t$ & (1/0) & 'w'"}, u"\"\"aw\"", 1},  // a quote put in front
        {{"t$ << 'a'", "t$ << t$ & q% & 'z'"}, u"\"a&\"\"z\"", 1},  // q% is not stored
        {{"t$ << t$ & 'x'"}, u"\"x\"", 1},                          // t$ itself is not stored
    };
    checkStoredTexts(cases, u"t$");
}

// A text extended by literals alone, whose pieces are found once: the same text, failure and
// boxes as the text path, up to the 16-bit limit of the working text and one past it.
TEST_F(Executor, TextAssignmentsOntoTheirOwnTargetOfLiteralsAgreeWithTheTextPath) {
    auto literal = [](std::size_t characters) {
        return "t$ << '" + std::string(characters - 2, 'a') + "'";
    };
    // The working text is t$'s text and &"b": 32,766 characters at the limit.
    const std::string atLimit = literal(static_cast<std::size_t>(kMaxPosition) - 5);
    const std::string pastLimit = literal(static_cast<std::size_t>(kMaxPosition) - 4);
    const std::vector<std::vector<std::string>> cases = {
        {"t$ << 'a'", "t$ << t$ & 'b' & 'c'"},
        {"t$ << 'a'", "t$ << t$&'b'&''"},
        {"t$ << 'a'", "t$ << t$ & 'b&c' & ' '"},
        {"t$ << 'a'", "t$ << t$ & 'b' 'c'"},
        {"t$ << 'a'", "t$ << t$ & 'b"},
        {"t$ << 'a'", "t$ << t$ & & 'b'"},
        {"t$ << 'a'", "t$ << t$ & 'b' &"},
        {"t$ << 'a' 'b'", "t$ << t$ & 'c'"},
        {"i% << 0", "t$ << ''", "while<1> (i%<3)", "i%++", "t$ << t$ & 'xy' & ';'", "loop<1>"},
        {"t$ << t$ & 'x'"},
        {atLimit, "t$ << t$ & 'b'"},
        {pastLimit, "t$ << t$ & 'b'"},
    };
    auto observed = [this](const std::vector<std::string>& lines, bool prepared) {
        MainT fresh{platform};
        stateOf(fresh).preparedExecution = prepared;
        platform.events.clear();
        LineList compiledLines;
        for (const std::string& line : lines) compiledLines.push_back(compiled(line));
        std::string seen = testing::execFailure(fresh, compiledLines);
        seen += " / " + toUtf8(fresh.get_var(u"t$").textForm()).substr(0, 40) + " / " +
                std::to_string(platform.boxTexts().size());
        return seen;
    };
    for (const auto& lines : cases)
        EXPECT_EQ(observed(lines, true), observed(lines, false)) << lines.back();
}

// A text variable that is another's whole expression is copied into the target's room while
// it holds one literal; any other text, a missing variable or a text past the 16-bit limit
// takes the text path, with its boxes and failures.
TEST_F(Executor, TextAssignmentsOfOneVariable) {
    const StoredTextCase cases[] = {
        {{"t$ << 'abc'", "s$ << 'x'", "s$ << t$"}, u"\"abc\"", 0},
        {{"t$ << 'abc'", "s$ << t$", "t$ << 'de'", "s$ << t$"}, u"\"de\"", 0},
        {{"t$ << ''", "s$ << 'x'", "s$ << t$"}, u"\"\"", 0},
        {{"i% << 0", "t$ << 'ab'", "while<1> (i%<3)", "i%++", "s$ << t$", "t$ << t$ & i%",
          "loop<1>"},
         u"\"ab12\"",
         0},
        {{"t$ << 'a' 'b'", "s$ << 'x'", "s$ << t$"}, u"\"a\"\"b\"", 0},  // two literals
        {{"t$ << 'a'", "t$ << t$ & 'u", "s$ << 'x'", "s$ << t$"}, u"\"au", 0},
        {{"s$ << 'x'", "s$ << s$"}, u"\"x\"", 0},
        {{"s$ << 'x'", "s$ << q$"}, u"\"x\"", 2},      // q$ is not stored, "" is no text
        {{"t$ << 'abc'", "s$ << t$"}, u"\"abc\"", 0},  // s$ is stored by the text path
    };
    checkStoredTexts(cases, u"s$");
    engine.add_var(u"t$", u"\"" + Text(kMaxPosition - 2, u'x') + u"\"");
    engine.add_var(u"s$", u"\"\"");
    EXPECT_NE(failureOf(script({"s$ << t$"})).find("16-bit overflow"), std::string::npos);
    EXPECT_EQ(var(u"s$"), u"\"\"");
}

TEST_F(Executor, AJoinWithNothingAfterItLeavesItsTargetAsItWas) {
    engine.add_var(u"t$", u"\"abc\"");
    EXPECT_THROW(run(script({"t$ << t$ &"})), Failure);
    EXPECT_EQ(var(u"t$"), u"\"abc\"");
}

TEST_F(Executor, ALineOfTwoKindsOutsideLiteralsDoesBoth) {
    // The text assignment stores 5-1 in n%, then the step subtracts one from the variable
    // named by the line less its last two characters, "n% << 5", a name of no type.
    engine.add_var(u"n% << 5", u"1");
    run(script({"n% << 5--"}));
    EXPECT_EQ(var(u"n%"), u"4");
    EXPECT_EQ(var(u"n% << 5"), u"0");
}

TEST_F(Executor, IfBlocks) {
    run(script({"n% << 0", "if<1> (1==1)", "n% << n%+1", "else<1>", "n% << n%+10", "endif<1>",
                "if<1> (1==2)", "n% << n%+100", "else<1>", "n% << n%+1000", "endif<1>",
                "if<1> (1==2)", "n% << n%+10000", "endif<1>", "n% << n%+100000"}));
    EXPECT_EQ(var(u"n%"), u"101001");
}

TEST_F(Executor, NestedBlocksAndLeadingZeros) {
    run(script({"n% << 0", "i% << 0", "while<1> (i%<3)", "i%++", "if<01> (i%==2)", "if<2> (1==1)",
                "n% << n%+i%", "endif<2>", "else<1>", "n% << n%+10", "endif<1>", "loop<1>"}));
    EXPECT_EQ(var(u"n%"), u"22");
    EXPECT_EQ(var(u"i%"), u"3");
}

TEST_F(Executor, ExitInsideAnIfInsideAWhileLeavesThatLoopOnly) {
    run(script({"i% << 0", "s% << 0", "after% << 0", "while<1> (i%<5)", "i%++", "if<1> (i%==2)",
                "exit", "endif<1>", "s%++", "loop<1>", "after% << 1"}));
    EXPECT_EQ(var(u"i%"), u"2");
    EXPECT_EQ(var(u"s%"), u"1");
    EXPECT_EQ(var(u"after%"), u"1");
    EXPECT_FALSE(stateOf(engine).stopFlag);
}

TEST_F(Executor, ExitInANestedLoopEndsTheInnerLoopOnly) {
    run(script({"o% << 0", "t% << 0", "while<1> (o%<3)", "o%++", "i% << 0", "while<2> (i%<9)",
                "i%++", "t%++", "exit", "loop<2>", "loop<1>"}));
    EXPECT_EQ(var(u"o%"), u"3");
    EXPECT_EQ(var(u"t%"), u"3");
}

TEST_F(Executor, AFalseLoopRunsNoPassAndClearsTheFlag) {
    stateOf(engine).stopFlag = false;
    run(script({"n% << 0", "while<1> (1==2)", "n%++", "loop<1>", "n% << n%+5"}));
    EXPECT_EQ(var(u"n%"), u"5");
}

TEST_F(Executor, BlocksNumberedAlikeOneAfterTheOther) {
    run(script({"n% << 0", "if<1> (1==1)", "n%++", "endif<1>", "if<1> (1==1)", "n%++", "endif<1>",
                "while<1> (n%<5)", "n%++", "loop<1>", "while<1> (n%<7)", "n%++", "loop<1>"}));
    EXPECT_EQ(var(u"n%"), u"7");
}

TEST_F(Executor, ConditionsThatAreNoTruthValueFail) {
    // A text, and a comparison of two texts (which gives a text), are no truth values.
    for (const char* condition : {"'abc'", "'x'=='x'", "''"}) {
        std::string failure =
            failureOf(script({(std::string("while<1> ") + condition).c_str(), "loop<1>"}));
        EXPECT_NE(failure.find("truth value"), std::string::npos) << failure;
    }
}

TEST_F(Executor, AssignmentOfANonNumberFails) {
    EXPECT_THROW(run(script({"x% ~ 'abc'"})), Failure);
}

// Nested if blocks `depth` deep, the innermost setting n%.
LineList nestedIfs(int depth) {
    LineList lines;
    for (int d = 1; d <= depth; ++d) lines.push_back(compiled("if<" + std::to_string(d) + "> (1)"));
    lines.push_back(u"n% << 1");
    for (int d = depth; d >= 1; --d) lines.push_back(compiled("endif<" + std::to_string(d) + ">"));
    return lines;
}

TEST_F(Executor, NestingDepthIsLimited) {
    run(nestedIfs(1000));
    EXPECT_EQ(var(u"n%"), u"1");
    engine.add_var(u"n%", u"0");
    std::string failure = failureOf(nestedIfs(1001));
    EXPECT_NE(failure.find("nested"), std::string::npos) << failure;
    EXPECT_EQ(var(u"n%"), u"0");
}

// Nested while loops `depth` deep, each running one pass: the innermost sets n% to 1.
LineList nestedWhiles(int depth) {
    LineList lines;
    for (int d = 1; d <= depth; ++d)
        lines.push_back(compiled("while<" + std::to_string(d) + "> (n%<1)"));
    lines.push_back(u"n% << 1");
    for (int d = depth; d >= 1; --d) lines.push_back(compiled("loop<" + std::to_string(d) + ">"));
    return lines;
}

TEST_F(Executor, NestingDepthOfLoopsIsLimited) {
    engine.add_var(u"n%", u"0");
    run(nestedWhiles(1000));
    EXPECT_EQ(var(u"n%"), u"1");
    engine.add_var(u"n%", u"0");
    std::string failure = failureOf(nestedWhiles(1001));
    EXPECT_NE(failure.find("nested"), std::string::npos) << failure;
    EXPECT_EQ(var(u"n%"), u"0");
}

TEST_F(Executor, DeepNestingFailsWithoutExhaustingTheStack) {
    engine.add_var(u"n%", u"0");
    for (const LineList& deep : {nestedIfs(3000), nestedWhiles(3000)}) {
        std::string failure = failureOf(deep);
        EXPECT_NE(failure.find("nested"), std::string::npos) << failure;
    }
}

}  // namespace
}  // namespace tandrel
