// A host that writes to the stores while a box of a running loop is open, or runs another
// script then (which empties them): prepared execution gives what the text path gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/text_convert.h"
#include "core/text_ops.h"
#include "recording_platform.h"
#include "scratch_folder.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel::testing {
namespace {

const Text kSep = u" \u00e6,\u00d8 ";

Text marked(const Text& callText) { return u"\u01921\u00a3" + callText + u"\u01921\u00a3"; }

/// A loop whose body shows a box among counters, formulas, joins and calls that the prepared
/// layer covers, over variables the host may change or remove while the box is open.
const LineList kLoop{u"n% << 0",
                     u"t$ << \"xy\"",
                     u"s$ << \"\"",
                     u"i% << 0",
                     u"k% << 0",
                     u"while\u20391\u203a (k%<12)",
                     u"k%++",
                     u"i%++",
                     u"n%++",
                     u"c% << n%*2+i%",
                     u"s$ << t$ & \"-\" & n%",
                     u"m% << " + marked(u"String.length(t$)") + u" + n%",
                     u"q$ << " + marked(u"String.left(t$" + kSep + u"2)") + u" & i%",
                     u"b% << " + marked(u"System.messagebox(\"q\")") + u" + n% + i%",
                     u"i%++",
                     u"n%--",
                     u"d% << n%+i%",
                     u"loop\u20391\u203a"};

/// What the host does while box number `box` (from 1) is open.
using HostAction = std::function<void(MainT& engine, int box)>;

class HostActingDuringBoxes : public RecordingPlatform {
public:
    MainT* engine = nullptr;
    HostAction action;
    int boxes = 0;
    int messageBox(const Text& text, const Text& title, int style) override {
        int answer = RecordingPlatform::messageBox(text, title, style);
        action(*engine, ++boxes);
        return answer;
    }
};

/// The failure and its line, the variables and the boxes of running `program` with `action`.
std::string observed(const HostAction& action, bool prepared, const LineList& program = kLoop) {
    HostActingDuringBoxes platform;
    MainT engine{platform};
    platform.engine = &engine;
    platform.action = action;
    stateOf(engine).preparedExecution = prepared;
    RunLimits limits;
    limits.maxSteps = 3000;
    engine.setLimits(limits);
    LineList lines = program;
    std::string seen;
    try {
        engine.Exec(lines, true);
    } catch (const Failure& failure) {
        seen += std::string("failure: ") + failure.what() + " at line " +
                std::to_string(stateOf(engine).failureLocation->line) + "\n";
    }
    for (const NamedValue& v : stateOf(engine).varTable->elements())
        seen += toUtf8(v.name) + "=" + toUtf8(v.value.textForm()) + " ";
    for (const UiEvent& event : platform.events)
        seen += "\n" + event.kind + ": " + toUtf8(event.text);
    return seen;
}

TEST(HostWritesDuringBoxes, PreparedExecutionAgreesWithTheTextPath) {
    ScratchFolder scratch{"tandrel-host-boxes"};
    // A compiled script storing the loop's variables in another order, and one more.
    std::ofstream(scratch.path / "other.wj", std::ios::binary)
        << "zz% << 5\r\nt$ << \"pq\"\r\nk% << 10\r\ni% << 0\r\nn% << 20\r\ns$ << \"w\"\r\n";
    const Text other = fromPath(scratch.path / "other.wj");
    const Text values[] = {u"2.5", u"\"abc\"", u"7", u"-0", u"999999999999999", u"10"};
    struct Case {
        const char* name;
        HostAction action;
    };
    const std::vector<Case> cases = {
        {"runs_another_script_at_the_first_box",
         [&other](MainT& engine, int box) {
             if (box == 1) engine.RunC(other);
         }},
        {"runs_another_script_at_the_third_box",
         [&other](MainT& engine, int box) {
             if (box == 3) engine.RunC(other);
         }},
        {"changes_the_counters_and_texts_and_adds_variables",
         [&values](MainT& engine, int box) {
             engine.add_var(u"i%", box % 2 ? u"3" : u"1");
             engine.add_var(u"n%", values[box % 6]);
             engine.add_var(u"t$", u"\"" + Text(static_cast<std::size_t>(box), u'z') + u"\"");
             engine.add_var(u"new" + decimalText(box) + u"%", u"1");
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(observed(c.action, true), observed(c.action, false)) << c.name;
}

// A text joined onto itself whose rest shows a box: the join goes onto the text read before
// the box, whatever the host stores or empties while it is open.
TEST(HostWritesDuringBoxes, AppendsJoinOntoTheTextReadBeforeTheBox) {
    ScratchFolder scratch{"tandrel-host-appends"};
    std::ofstream(scratch.path / "other.wj", std::ios::binary) << "z% << 1\r\n";
    const Text other = fromPath(scratch.path / "other.wj");
    const std::vector<HostAction> actions = {
        [&other](MainT& engine, int) { engine.RunC(other); },
        [](MainT& engine, int box) { engine.add_var(u"t$", u"\"host" + decimalText(box) + u"\""); },
        [](MainT& engine, int) { engine.add_var(u"b%", u"5"); },
    };
    const std::vector<Text> appends = {u"t$ << t$ & b%-q%", u"t$ << t$ & q$",
                                       u"t$ << t$ & (1/0) & \"w\"", u"t$ << t$ & b% & \"-\" & s$",
                                       u"t$ << t$ & \"-\" & q$ & b%"};
    for (const Text& append : appends) {
        const LineList program{u"a% << 1",       u"b% << 2", u"s$ << \"s\"",
                               u"t$ << \"x~y\"", u"i% << 0", u"while\u20391\u203a (i%<3)",
                               u"i%++",          append,     u"loop\u20391\u203a"};
        for (const HostAction& action : actions)
            EXPECT_EQ(observed(action, true, program), observed(action, false, program))
                << toUtf8(append);
    }
}

// A host that interrupts the run while the second box is open: the text path checks the run
// again where it resolves a text of two or more groups (after the calls of the line, and
// before an argument it evaluates after an earlier one's box), and not for one group; the
// line ends where the text path ends it, having stored what the text path stored.
TEST(HostInterruptsDuringBoxes, TheRunEndsWhereTheTextPathEndsIt) {
    const Text box = marked(u"System.messagebox(\"q\")");
    const Text mid = u"\u01922\u00a3String.mid(";
    const Text midEnd = u")\u01922\u00a3";
    const std::vector<Text> lines = {
        u"c% << (" + box + u"+1)*(i%+2)",
        u"c% ~ (" + box + u"+1)*(i%+2)",
        u"c% << (" + box + u"+1)*2",
        u"c% << " + box + u"+(i%+1)",
        u"r$ << " + mid + u"missing$" + kSep + u"(i%+1)*(i%+2)" + kSep + u"3" + midEnd,
        u"r$ << " + mid + u"missing$" + kSep + u"(i%+1)" + kSep + u"3" + midEnd,
        u"r$ << " + mid + u"missing$" + kSep + u"i%+1" + kSep + u"3" + midEnd,
        u"r$ << " + mid + u"t$" + kSep + u"(i%+1)*(i%+2)" + kSep + box + midEnd,
    };
    const HostAction interrupt = [](MainT& engine, int shown) {
        if (shown == 2) engine.interrupt();
    };
    for (const Text& line : lines) {
        const LineList program{u"i% << 0",
                               u"t$ << \"abcdefghijklmnopqrstuvwxyz\"",
                               u"while\u20391\u203a (i%<6)",
                               u"i%++",
                               line,
                               u"d% << i%",
                               u"loop\u20391\u203a"};
        EXPECT_EQ(observed(interrupt, true, program), observed(interrupt, false, program))
            << toUtf8(line);
    }
    // The condition of a loop.
    const LineList condition{u"i% << 0", u"while\u20391\u203a (" + box + u"+(i%+1)*(i%+2)<90)",
                             u"i%++", u"d% << i%", u"loop\u20391\u203a"};
    EXPECT_EQ(observed(interrupt, true, condition), observed(interrupt, false, condition));
}

// A line that joins onto its own target ("t$ << t$ & ..."): Eval2 reads the target's text
// before the rest of the line, whose boxes (a variable never stored, a failing formula, a
// message box) let the host store another text in the target, or run another script, which
// empties the store, before the join. The prepared line gives what the text path gives.
TEST(HostWritesDuringBoxes, AJoinOntoItsTargetReadsTheTargetBeforeTheRest) {
    ScratchFolder scratch{"tandrel-host-joins"};
    std::ofstream(scratch.path / "one.wj", std::ios::binary) << "z% << 1\r\n";
    const Text one = fromPath(scratch.path / "one.wj");
    const std::vector<Text> joins = {u"t$ << t$ & b%-q%", u"t$ << t$ & q$", u"t$ << t$ & b%/z%",
                                     u"t$ << t$ & " + marked(u"System.messagebox(\"q\")"),
                                     u"t$ << t$ & b% & \"-\" & u$"};
    const std::vector<std::pair<const char*, HostAction>> actions = {
        {"stores_another_text_in_the_target",
         [](MainT& engine, int) { engine.add_var(u"t$", u"\"host\""); }},
        {"runs_another_script", [&one](MainT& engine, int) { engine.RunC(one); }},
    };
    for (const Text& join : joins) {
        const LineList program{u"a% << 1",
                               u"b% << 2",
                               u"c% << 3",
                               u"u$ << \"u\"",
                               u"t$ << \"x~y\"",
                               u"i% << 0",
                               u"while\u20391\u203a (i%<3)",
                               u"i%++",
                               join,
                               u"loop\u20391\u203a"};
        for (const auto& [name, action] : actions)
            EXPECT_EQ(observed(action, true, program), observed(action, false, program))
                << toUtf8(join) << ", " << name;
    }
}

}  // namespace
}  // namespace tandrel::testing
