// Library-call expansion and argument lists: marker order, pairing, prefixes and splitting.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test.h"
#include "library_test_support.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

using CheckLibraryCalls = testing::EngineTest;
using EvalFunc = testing::EngineTest;
using testing::marked;
using GetArgs = testing::EngineTest;

// Gives get_args one parenthesised list and the pieces it must append; the size of `expected` also
// serves as the count the call must return.
struct ArgsCase {
    const char16_t* text;
    std::vector<Text> expected;
};

// The separator is the three characters æ,Ø together: a plain comma, or æ,Ù with another last
// character, leaves one argument. Blanks around a piece are dropped, yet an empty piece between
// separators is kept. "()" gives no argument while "( )" gives one empty argument, so a blank
// between the parentheses changes the count.
TEST_F(GetArgs, SplitsAtTheSeparatorAndTrims) {
    const ArgsCase cases[] = {
        {u"()", {}},
        {u"  ()  ", {}},
        {u"(x)", {u"x"}},
        {u"( 5 )", {u"5"}},
        {u"( )", {u""}},
        {u"(a \u00E6,\u00D8 b \u00E6,\u00D8 c)", {u"a", u"b", u"c"}},
        {u"(a \u00E6,\u00D8  \u00E6,\u00D8 c)", {u"a", u"", u"c"}},
        {u"(\u00E6,\u00D8)", {u"", u""}},
        {u"(\"sol, mar\" \u00E6,\u00D8 2)", {u"\"sol, mar\"", u"2"}},
        {u"(a,b)", {u"a,b"}},
        {u"(a \u00E6,\u00D9 b)", {u"a \u00E6,\u00D9 b"}},
        // Fewer than two characters: no parentheses to drop, no argument text.
        {u"(", {}},
        {u"", {}},
        {u" ", {}},
    };
    for (const auto& c : cases) {
        // A new engine for each case keeps a result from depending on the lists split before it.
        testing::EngineOnPlatform fresh;
        ArgList args;
        EXPECT_EQ(fresh.engine.get_args(c.text, args), static_cast<int16_t>(c.expected.size()))
            << toUtf8(c.text);
        EXPECT_EQ(args, c.expected) << toUtf8(c.text);
    }
}

TEST_F(GetArgs, AppendsToTheGivenList) {
    ArgList args{u"kept"};
    // The return value counts what this call added, 2, and not the 3 entries the list then holds,
    // so a caller that reuses a list can't take it for the size.
    EXPECT_EQ(engine.get_args(u"(1 \u00E6,\u00D8 2)", args), 2);
    EXPECT_EQ(args, (ArgList{u"kept", u"1", u"2"}));
}

// Builds a list of nothing but separators, which splits into one more empty piece than there are
// separators: separators(2) is "(æ,Øæ,Ø)" and gives three.
Text separators(std::size_t count) {
    Text text = u"(";
    for (std::size_t i = 0; i < count; ++i) text += u"\u00E6,\u00D8";
    return text + u")";
}

TEST_F(GetArgs, CountLimit) {
    ArgList args;
    // 32766 separators make 32767 pieces, the highest count a signed 16-bit result can return; one
    // more must fail instead of wrapping to a negative count. The text has 98300 characters here,
    // so get_args doesn't apply the line limit that EvalFunc keeps.
    EXPECT_EQ(engine.get_args(separators(32766), args), 32767);
    ArgList more;
    EXPECT_THROW(engine.get_args(separators(32767), more), Failure);
}

struct LineCase {
    const char16_t* line;
    const char16_t* expected;
};

// Prefixes without a routine run nothing: their calls take the latest result (none here).
TEST_F(EvalFunc, CallsWithoutRoutineLeaveNothing) {
    // A call sits between two equal markers, ƒ number £, and the pair goes with it:
    // "aƒ1£Database.x()ƒ1£b" becomes "ab". Numbers 0 and 32767 are both accepted, and a call
    // without a dot, or an empty one, is treated like a call whose prefix has no routine.
    const LineCase cases[] = {
        {u"", u""},
        {u"1+2 & \"x\"", u"1+2 & \"x\""},
        {u"a\u01921\u00A3Database.x()\u01921\u00A3b", u"ab"},
        {u"\u01921\u00A3Application.f(1 \u00E6,\u00D8 2)\u01921\u00A3", u""},
        {u"\u01921\u00A3Recordset.\u00A22\u00A4.f()\u01921\u00A3+1", u"+1"},
        {u"\u01921\u00A3nodot()\u01921\u00A3", u""},
        {u"\u01921\u00A3\u01921\u00A3", u""},  // an empty call
        {u"(\u019210\u00A3Database.x()\u019210\u00A3)", u"()"},
        {u"\u0192123\u00A3Database.x()\u0192123\u00A3+", u"+"},
        {u"\u019232767\u00A3Database.x()\u019232767\u00A3)", u")"},
        {u"\u01920\u00A3Database.x()\u01920\u00A3!", u"!"},
        {u"\u01922\u00A3Database.f(\u01921\u00A3Database.g()\u01921\u00A3)\u01922\u00A3", u""},
    };
    for (const auto& c : cases) {
        testing::EngineOnPlatform fresh;
        EXPECT_EQ(fresh.engine.EvalFunc(c.line).textForm(), c.expected) << toUtf8(c.line);
        testing::expectNoBox(fresh.platform, toUtf8(c.line));
    }
}

TEST_F(EvalFunc, LinesThatAreNotWellFormedStayAsTheyAre) {
    // A marker that can't be read or paired is ordinary text and raises no failure. In the
    // odd-count case the first two markers pair up and their call leaves nothing, so the third
    // stays behind alone as "ƒ1£".
    const LineCase cases[] = {
        {u"\u01921\u00A3Database.x()", u"\u01921\u00A3Database.x()"},  // unpaired
        {u"\u0192Database.x()\u0192", u"\u0192Database.x()\u0192"},    // no digits, no end
        {u"\u0192x\u00A3D.x()\u0192x\u00A3", u"\u0192x\u00A3D.x()\u0192x\u00A3"},      // not digits
        {u"\u019201\u00A3D.x()\u019201\u00A3", u"\u019201\u00A3D.x()\u019201\u00A3"},  // zero
        {u"\u01921\u00A3D.x()\u01921\u00A3\u01921\u00A3", u"\u01921\u00A3"},           // odd count
        {u"\u01922\u00A3D.x()\u01921\u00A3", u"\u01922\u00A3D.x()\u01921\u00A3"},      // mismatched
    };
    for (const auto& c : cases) {
        testing::EngineOnPlatform fresh;
        EXPECT_EQ(fresh.engine.EvalFunc(c.line).textForm(), c.expected) << toUtf8(c.line);
    }
}

TEST_F(EvalFunc, FailuresOfMarkersAndWindowNumbers) {
    // Unlike unpaired markers, these stop with a Failure. A marker number must fit 16 bits even
    // where no call follows it, as in the second line. After Database, the text between ¢ and ¤
    // must be a window number: letters, an empty text, -1 and 32768 fail, and so does ¤ ahead of
    // ¢.
    const char16_t* failing[] = {
        u"\u019232768\u00A3Database.x()\u019232768\u00A3",
        u"\u0192999999999999999999999\u00A3",
        u"\u01921\u00A3Database.\u00A4x\u00A2.x()\u01921\u00A3",  // "¤" before "¢"
        u"\u01921\u00A3Database.\u00A2x\u00A4.y()\u01921\u00A3",
        u"\u01921\u00A3Database.\u00A2\u00A4.y()\u01921\u00A3",
        u"\u01921\u00A3Database.\u00A2-1\u00A4.y()\u01921\u00A3",
        u"\u01921\u00A3Database.\u00A232768\u00A4.y()\u01921\u00A3",
    };
    for (const char16_t* line : failing) {
        testing::EngineOnPlatform fresh;
        EXPECT_THROW(fresh.engine.EvalFunc(line), Failure) << toUtf8(line);
    }
    // 32767 is the highest window number taken. The call passes the window check and, having no
    // routine, leaves the empty latest result.
    EXPECT_EQ(
        engine.EvalFunc(u"\u01921\u00A3Database.\u00A232767\u00A4.y()\u01921\u00A3").textForm(),
        u"");
    // Window markers only count for the prefixes that name windows.
    EXPECT_EQ(
        engine.EvalFunc(u"\u01921\u00A3Application.\u00A2x\u00A4.y()\u01921\u00A3").textForm(),
        u"");
}

TEST_F(EvalFunc, LineLengthLimit) {
    // The limit applies to plain text without any call too: 32766 characters come back whole, one
    // more fails.
    EXPECT_EQ(engine.EvalFunc(Text(32766, u'1')).textForm().size(), 32766u);
    EXPECT_THROW(engine.EvalFunc(Text(32767, u'1')), Failure);
}

// Routines run smallest marker number first; "Printer.()" answers -1 and every other
// Printer call 0, which shows which call text reached the routine.
TEST_F(EvalFunc, DispatchOrderAndLatestResult) {
    // In the second case Printer.x() has number 1 and gives 0, Printer.() has 2 and gives -1, then
    // Application.y() has 3, runs nothing and repeats -1: "-1|0|-1". Equal numbers run from left
    // to right, hence "0-1-1". A nested result is put into the outer call's text first, so the
    // outer call is Printer.(-1) and gives 0. Prefixes must match exactly, in case and blanks.
    const std::pair<Text, Text> cases[] = {
        {marked(1, u"Printer.()") + u"|" + marked(2, u"Database.x()"), u"-1|-1"},
        {marked(2, u"Printer.()") + u"|" + marked(1, u"Printer.x()") + u"|" +
             marked(3, u"Application.y()"),
         u"-1|0|-1"},
        {marked(1, u"Database.x()") + u"|" + marked(2, u"Printer.()"), u"|-1"},
        {marked(1, u"Numeric.()") + marked(1, u"Printer.()") + marked(1, u"Recordset.r()"),
         u"0-1-1"},
        {marked(2, u"Printer.(" + marked(1, u"Printer.()") + u")"), u"0"},
        {marked(1, u"printer.()") + marked(1, u"Printer .()"), u""},
    };
    for (const auto& [line, expected] : cases) {
        testing::EngineOnPlatform fresh;
        EXPECT_EQ(fresh.engine.EvalFunc(line).textForm(), expected) << toUtf8(line);
    }
}

TEST_F(EvalFunc, IdenticalCallsRunOnce) {
    platform.inputAnswers = {u"Ana", u"Bia"};
    // Both places hold the same text, marker number included, so one run fills both; the second
    // queued answer, "Bia", is not asked for.
    Text ask = marked(4, u"System.inputbox(\"Nome?\")");
    EXPECT_EQ(engine.EvalFunc(ask + u" & " + ask).textForm(), u"\"Ana\" & \"Ana\"");
    EXPECT_EQ(platform.events.size(), 1u);
    Text rnd = marked(1, u"Numeric.rnd()");
    // Two separate draws would hardly be equal; one shared result compared with itself gives -1,
    // the value for true.
    EXPECT_EQ(engine.Eval2(rnd + u"==" + rnd).textForm(), u"-1");
}

TEST_F(EvalFunc, WindowNumberComesFromTheInstanceMarker) {
    engine.EvalFunc(marked(1, u"Form.\u00A22\u00A4.open()"));
    // The call numbered 1 sets the caption of window 2 before the two calls numbered 2 read
    // captions. The one with ¢2¤ then finds "two", the one without a window marker finds "Form1".
    Text line = marked(1, u"Form.\u00A22\u00A4.caption(\"two\")") + u" " +
                marked(2, u"Form.\u00A22\u00A4.caption()") + u" " + marked(2, u"Form.caption()");
    EXPECT_EQ(engine.EvalFunc(line).textForm(), u"2 \"two\" \"Form1\"");
    platform.events.clear();
    // The box quotes the call as Form.open(1), because the window marker is taken out before the
    // library gets the text.
    EXPECT_EQ(engine.EvalFunc(marked(1, u"Form.\u00A22\u00A4.open(1)")).textForm(), u"\"#ERROR#\"");
    expectBox(u"Método não existente: Form.open(1)", u"Erro");
}

// Calls whose markers are out of order nest through the routines' argument evaluation; the
// deepest nesting a text below 32767 characters can hold must not exhaust the stack.
TEST_F(EvalFunc, DeepestNestingTheTextLimitAllows) {
    // Counts the levels that fit by growing the text until the next one would pass 32766
    // characters. Once the numbers have four digits a level adds 24: two markers of six, and
    // twelve for "String.asc(" and ")".
    int levels = 0;
    Text line = u"1";
    while (true) {
        Text deeper = marked(levels + 1, u"String.asc(" + line + u")");
        if (deeper.size() > 32766) break;
        line = deeper;
        ++levels;
    }
    // Renumber from the outside in: the outermost call has number 1 and runs first.
    line = u"1";
    // The same numbers are used in the opposite order, so the length equals that of the first
    // build, but the outermost call now runs first and must evaluate all the others inside its
    // argument.
    for (int n = levels; n >= 1; --n) line = marked(n, u"String.asc(" + line + u")");
    ASSERT_LE(line.size(), 32766u);
    ASSERT_GT(levels, 1400);
    // Each level gives the code of the first character of the inner result: 1 gives 49, whose "4"
    // gives 52, whose "5" gives 53, whose "5" gives 53 again, so the value no longer changes with
    // depth.
    EXPECT_EQ(engine.Eval2(line).textForm(), u"53");
}

struct CallCheckCase {
    const char16_t* line;
    std::vector<std::pair<Text, CallVerdict>> expected;  // call text and verdict, in order
};

// Calls are judged by their library's own table, inner calls first and standing in for their
// results; the window marker is gone, as the library would receive the call. Nothing runs.
TEST_F(CheckLibraryCalls, JudgesEveryCallByItsLibrarysTable) {
    // A judged inner call is replaced by 0 even when its own verdict is bad, so
    // String.left(String.mid(...)) is reported as "String.left(0)" after the inner call. A
    // misspelt name, a library without routines and a library that is switched off have separate
    // verdicts.
    const CallCheckCase cases[] = {
        {u"x", {}},
        {u"\u01921\u00A3String.left(a$ \u00E6,\u00D8 3)\u01921\u00A3",
         {{u"String.left(a$ \u00E6,\u00D8 3)", CallVerdict::accepted}}},
        {u"\u01921\u00A3String.lenght(a$)\u01921\u00A3",
         {{u"String.lenght(a$)", CallVerdict::unknownFunction}}},
        {u"\u01923\u00A3String.left(\u01922\u00A3String.mid(a$ \u00E6,\u00D8 2)\u01922\u00A3)"
         u"\u01923\u00A3",
         {{u"String.mid(a$ \u00E6,\u00D8 2)", CallVerdict::wrongArgumentCount},
          {u"String.left(0)", CallVerdict::wrongArgumentCount}}},
        {u"\u01921\u00A3Form.\u00A22\u00A4.open(1)\u01921\u00A3",
         {{u"Form.open(1)", CallVerdict::wrongArgumentCount}}},
        {u"\u01921\u00A3Numeric.rnd()\u01921\u00A3 & \u01921\u00A3System.date()\u01921\u00A3",
         {{u"Numeric.rnd()", CallVerdict::accepted}, {u"System.date()", CallVerdict::accepted}}},
        {u"\u01921\u00A3Printer.anything(1)\u01921\u00A3",
         {{u"Printer.anything(1)", CallVerdict::accepted}}},
        {u"\u01921\u00A3Application.quit()\u01921\u00A3",
         {{u"Application.quit()", CallVerdict::noRoutine}}},
        {u"\u01921\u00A3Database.open(a$)\u01921\u00A3",
         {{u"Database.open(a$)", CallVerdict::libraryOff}}},
        {u"\u01921\u00A3Recordset.field(1)\u01921\u00A3",
         {{u"Recordset.field(1)", CallVerdict::libraryOff}}},
    };
    for (const auto& c : cases) {
        testing::EngineOnPlatform fresh;
        std::vector<std::pair<Text, CallVerdict>> got;
        // The second argument is the state of the Database libraries: false makes their calls
        // libraryOff whatever function or arguments they name.
        for (const LibraryCallCheck& check : checkLibraryCalls(c.line, false))
            got.emplace_back(check.callText, check.verdict);
        EXPECT_EQ(got, c.expected) << toUtf8(c.line);
        testing::expectNoBox(fresh.platform);
    }
}

// With the Database libraries on, their calls are judged by their tables like any other.
TEST_F(CheckLibraryCalls, JudgesDatabaseCallsByTheirTablesWhenOn) {
    // The same Database.open(a$) that is libraryOff above is accepted here, and a missing argument
    // or misspelt name now gets its own verdict. Recordset loses its window marker in the reported
    // text, as Form does.
    const CallCheckCase cases[] = {
        {u"\u01921\u00A3Database.open(a$)\u01921\u00A3",
         {{u"Database.open(a$)", CallVerdict::accepted}}},
        {u"\u01921\u00A3Database.open()\u01921\u00A3",
         {{u"Database.open()", CallVerdict::wrongArgumentCount}}},
        {u"\u01921\u00A3Database.opn(a$)\u01921\u00A3",
         {{u"Database.opn(a$)", CallVerdict::unknownFunction}}},
        {u"\u01921\u00A3Recordset.\u00A22\u00A4.field(1)\u01921\u00A3",
         {{u"Recordset.field(1)", CallVerdict::accepted}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<Text, CallVerdict>> got;
        for (const LibraryCallCheck& check : checkLibraryCalls(c.line, true))
            got.emplace_back(check.callText, check.verdict);
        EXPECT_EQ(got, c.expected) << toUtf8(c.line);
    }
}

// A wrong count tells what the function takes and what the call gave.
TEST_F(CheckLibraryCalls, WrongCountsTellTheAcceptedRange) {
    // The separators in the call text decide the count: three of them make 4 arguments, one above
    // the 3 that System.messagebox takes at most.
    auto checks = checkLibraryCalls(
        u"\u01921\u00A3System.messagebox(1 \u00E6,\u00D8 2 \u00E6,\u00D8 3 \u00E6,\u00D8 4)"
        u"\u01921\u00A3");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].minArgs, 1);
    EXPECT_EQ(checks[0].maxArgs, 3);
    EXPECT_EQ(checks[0].givenArgs, 4);
    // The listed names keep their parentheses: String.left( ends with the opening one because
    // arguments follow, System.date() has both because it takes none.
    std::vector<Text> functions = libraryFunctions();
    EXPECT_NE(std::find(functions.begin(), functions.end(), u"String.left("), functions.end());
    EXPECT_NE(std::find(functions.begin(), functions.end(), u"System.date()"), functions.end());
}

}  // namespace
}  // namespace tandrel
