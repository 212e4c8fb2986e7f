// The prepared layer against the text path: the same lines run both ways leave the same store,
// boxes, failures and trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "exec_failure.h"
#include "recording_platform.h"
#include "tandrel/engine.h"
#include "tandrel/tool_support.h"

namespace tandrel {
namespace {

constexpr char16_t kWhileOpen[] = u"while\u2039";
constexpr char16_t kBlockClose = u'\u203A';

// Compiled lines written with "while<N>", "if<N>", "else<N>", "endif<N>", "loop<N>" and '
// for the double quote.
Text compiled(const std::string& line) {
    Text out = fromUtf8(line);
    for (char16_t& c : out)
        if (c == u'\'') c = u'"';
    // Only a keyword at the start of the line is rewritten, so the `<` in `(i%<40)` stays a
    // comparison.
    for (const char16_t* keyword : {u"while<", u"if<", u"else<", u"endif<", u"loop<"}) {
        Text k(keyword);
        if (!out.starts_with(k)) continue;
        out[k.size() - 1] = u'\u2039';
        // The first `>` belongs to the block number: `while<1> (i%>0-20)` keeps the one in its
        // condition. A line that starts with such a keyword must contain a `>`, as the position
        // found is used unchecked.
        out[out.find(u'>')] = kBlockClose;
    }
    return out;
}

// Everything a run leaves that a script or a host can see.
struct Observed {
    // Started lines appear as a bare index and stores as `target=text`, in one list, so a store
    // that moves to the other side of a line start makes two runs differ.
    std::vector<std::string> trace;  // lines started and values stored, in order
    std::vector<std::string> variables;
    std::vector<Text> boxes;
    std::string failure;
    int failedLine = 0;  // 1-based; 0 when no line failed

    // Compares every field, so a field added here becomes part of each comparison between the two
    // paths.
    bool operator==(const Observed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Observed. It makes a mismatch readable.
void PrintTo(const Observed& seen, std::ostream* out) {
    *out << "failure: " << seen.failure << " at line " << seen.failedLine << "\nvariables:";
    for (const std::string& v : seen.variables) *out << ' ' << v;
    *out << "\nboxes:";
    for (const Text& box : seen.boxes) *out << ' ' << toUtf8(box);
    *out << "\ntrace:";
    for (const std::string& event : seen.trace) *out << ' ' << event;
}

struct Recorder : ExecutionObserver {
    // Belongs to the caller and must outlive the recorder, which appends to it during the run.
    std::vector<std::string>& seen;
    explicit Recorder(std::vector<std::string>& into) : seen(into) {}
    void lineStarts(std::size_t index, const Text&) override {
        seen.push_back(std::to_string(index));
    }
    void stored(const Text& target, const Text& text) override {
        seen.push_back(toUtf8(target) + "=" + toUtf8(text));
    }
};

// How a run is made: with the prepared layer or on the text path alone, traced, its number
// format, a step limit, and the count of started lines after which the observer interrupts it.
struct RunSetting {
    bool prepared = false;
    bool traced = false;
    NumberFormat format;
    std::optional<std::uint64_t> maxSteps;
    std::optional<std::size_t> interruptAfter;
};

// A recorder that also interrupts the run under way once it has started `after` lines, as a
// host's other thread would between two lines.
struct Interrupter : Recorder {
    MainT& engine;
    // Lines still to start before the interrupt. 0 means none is due, both from the beginning and
    // after it was sent, so a run is interrupted at most once.
    std::size_t left;
    Interrupter(std::vector<std::string>& into, MainT& e, std::size_t after)
        : Recorder(into), engine(e), left(after) {}
    void lineStarts(std::size_t index, const Text& line) override {
        // Records first, so the line at which the interrupt is sent is still in the trace. With
        // `after` 3, the third started line is recorded, the count drops to 0 and the interrupt
        // follows.
        Recorder::lineStarts(index, line);
        if (left != 0 && --left == 0) engine.interrupt();
    }
};

// Builds a new platform and engine for each run, so nothing stored or prepared in one run can
// reach the next. Settings go in before the lines execute, and the results are read afterwards
// from the engine and the platform.
Observed runLines(const std::vector<std::string>& lines, const RunSetting& setting) {
    testing::RecordingPlatform platform;
    platform.format = setting.format;
    MainT engine{platform};
    stateOf(engine).preparedExecution = setting.prepared;
    stateOf(engine).runControl.setLimits(RunLimits{setting.maxSteps, std::nullopt});
    Observed seen;
    Interrupter recorder(seen.trace, engine, setting.interruptAfter.value_or(0));
    // Without tracing or an interrupt no observer is attached. The trace then stays empty, and the
    // comparison rests on variables, boxes and the failure, which also covers running unobserved.
    if (setting.traced || setting.interruptAfter) setExecutionObserver(engine, &recorder);
    LineList list;
    for (const std::string& line : lines) list.push_back(compiled(line));
    seen.failure = testing::execFailure(engine, list);
    if (const auto& at = stateOf(engine).failureLocation) seen.failedLine = at->line;
    // The engine holds a pointer to the recorder, which is destroyed before it, being declared
    // later. Detaching ends that link while both exist.
    setExecutionObserver(engine, nullptr);
    for (const NamedValue& v : storedVariables(engine))
        seen.variables.push_back(toUtf8(v.name) + "=" + toUtf8(v.value.textForm()));
    seen.boxes = platform.boxTexts();
    return seen;
}

struct Case {
    const char* what;
    std::vector<std::string> lines;
    // Left empty where only the agreement of both paths is checked.
    std::vector<std::string> expected;  // the variables the text path leaves
};

// The decimal mark comes first, then the thousands mark, with 0 for none.
const NumberFormat kPointFormat{u'.', 0, true};
const NumberFormat kCommaFormat{u',', u'.', true};

Observed runLines(const std::vector<std::string>& lines, bool prepared, bool traced,
                  const NumberFormat& format) {
    return runLines(lines, RunSetting{prepared, traced, format, std::nullopt, std::nullopt});
}

void expectSameBothWays(const Case& c, const NumberFormat& format) {
    // Runs each case four times, as text and prepared, with and without an observer, because both
    // paths must agree in either situation.
    for (bool traced : {false, true}) {
        Observed text = runLines(c.lines, false, traced, format);
        Observed prepared = runLines(c.lines, true, traced, format);
        EXPECT_EQ(prepared, text) << c.what << (traced ? " (traced)" : "");
        if (!c.expected.empty()) {
            // Checking the text path is enough: the comparison above already ties the prepared run
            // to it. Without this check, two runs that were wrong in the same way would pass.
            EXPECT_EQ(text.variables, c.expected) << c.what;
        }
    }
}

// Loops that run long enough for every line to be prepared, then leave what it covers.
const std::vector<Case> kCases = {
    {"a counter", {"i% << 0", "while<1> (i%<40)", "i%++", "loop<1>"}, {"i%=40"}},
    {"a counter down through zero",
     {"i% << 20", "while<1> (i%>0-20)", "i%--", "loop<1>"},
     {"i%=-20"}},
    {"a step up to 10^15 leaves the whole numbers",
     {"i% << 999999999999960", "while<1> (i%<999999999999999)", "i%++", "loop<1>", "i%++", "i%++"},
     {"i%=1E+15"}},
    {"a step down to -10^15",
     {"i% << 0-999999999999960", "while<1> (i%>0-999999999999999)", "i%--", "loop<1>", "i%--"},
     {"i%=-1E+15"}},
    {"a sum held as a number and read as text",
     {"i% << 0", "s% << 0", "while<1> (i%<30)", "i%++", "s% << s%+(((i%*7)|1000)-(i%|13))*2",
      "t$ << 'at ' & i% & ': ' & s%", "loop<1>"},
     {}},
    {"quotients that leave the whole numbers",
     {"i% << 0", "while<1> (i%<40)", "i%++", "t% << i%/3", "t%++", "loop<1>"},
     {"i%=40", "t%=14.3333333333333"}},
    {"fractions stepped",
     {"i% << 0", "f% << .5", "while<1> (i%<30)", "i%++", "f%++", "f%--", "f%++", "loop<1>"},
     {"i%=30", "f%=30.5"}},
    {"a negative zero",
     {"i% << 0", "while<1> (i%<30)", "i%++", "z% << -0", "z%++", "m% << 0-i%+i%", "loop<1>"},
     {"i%=30", "z%=1", "m%=0"}},
    {"the two-decimal assignment of held numbers",
     {"i% << 0", "while<1> (i%<30)", "i%++", "x% ~ i%*1000", "y% << x%", "loop<1>"},
     {"i%=30", "x%=30000.00", "y%=30000.00"}},
    {"untyped, boolean and text targets",
     {"i% << 0", "while<1> (i%<30)", "i%++", "u << i%*2", "u++", "b@ << i%|2", "t$ << i%",
      "loop<1>"},
     {"i%=30", "u=61", "b@=false"}},
    {"a step on a boolean fails",
     {"i% << 0", "while<1> (i%<30)", "i%++", "b@ << i%", "loop<1>", "b@++"},
     {"i%=30", "b@=true"}},
    {"a variable that appears inside the loop",
     {"i% << 0", "while<1> (i%<30)", "i%++", "if<1> (i%==10)", "n% << 5", "endif<1>",
      "if<2> (i%>10)", "n%++", "endif<2>", "loop<1>"},
     {"i%=30", "n%=25"}},
    {"a formula failure of 32-bit operands",
     {"i% << 2147483640", "while<1> (i%<2147483650)", "i%++", "r% << i%|7", "loop<1>"},
     {}},
    {"an exit inside the loop",
     {"i% << 0", "while<1> (i%<100)", "i%++", "if<1> (i%==33)", "exit", "endif<1>", "loop<1>",
      "j% << i%"},
     {"i%=33", "j%=33"}},
    {"counters through the powers of ten and zero",
     {"i% << 0-12", "j% << 1001", "k% << 0", "while<1> (i%<120)", "i%++", "j%--", "k%--",
      "t$ << i% & ' ' & j%", "loop<1>"},
     {"i%=120", "j%=869", "k%=-132", "t$=\"120 869\""}},
    {"a step that misses once its variable holds a text",
     {"i% << 0", "n% << 0", "while<1> (i%<40)", "i%++", "n%++", "if<1> (i%==20)", "n% << 2.5",
      "endif<1>", "loop<1>"},
     {"i%=40", "n%=22.5"}},
    {"an if chain inside the loop",
     {"i% << 0", "a% << 0", "b% << 0", "c% << 0", "while<1> (i%<45)", "i%++", "if<1> (i%|3==0)",
      "a%++", "else<1>", "if<2> (i%|5==0)", "b%++", "else<2>", "c%++", "endif<2>", "endif<1>",
      "loop<1>"},
     {"i%=45", "a%=15", "b%=6", "c%=24"}},
    {"lines that match several tests in the loop",
     {"i% << 0", "while<1> (i%<30)", "i%++", "t$ << 'a++'", "u$ << 'x~y'", "loop<1>"},
     {}},
    {"a failure in the body names its line",
     {"i% << 0", "while<1> (i%<30)", "i%++", "if<1> (i%==25)", "exit %++", "endif<1>", "loop<1>"},
     {}},
    {"a loop nested in the body",
     {"i% << 0", "n% << 0", "while<1> (i%<20)", "i%++", "j% << 0", "while<2> (j%<i%)", "j%++",
      "n%++", "loop<2>", "loop<1>"},
     {"i%=20", "n%=210", "j%=20"}},
    {"an if without an else line, true and false",
     {"i% << 0", "n% << 0", "while<1> (i%<30)", "i%++", "if<1> (i%|4==0)", "n%++", "endif<1>",
      "loop<1>"},
     {"i%=30", "n%=7"}},
    {"empty branches",
     {"i% << 0", "n% << 0", "while<1> (i%<30)", "i%++", "if<1> (i%|2==0)", "else<1>", "endif<1>",
      "if<2> (i%|3==0)", "n%++", "else<2>", "endif<2>", "if<3> (i%>0)", "endif<3>", "loop<1>"},
     {"i%=30", "n%=10"}},
    {"an if block whose last branch line is a loop",
     {"i% << 0", "n% << 0", "while<1> (i%<12)", "i%++", "if<1> (i%|2==0)", "j% << 0",
      "while<2> (j%<i%)", "j%++", "n%++", "loop<2>", "endif<1>", "loop<1>"},
     {"i%=12", "n%=42", "j%=12"}},
    {"a failure in the else branch of a nested if names its line",
     {"i% << 0", "while<1> (i%<30)", "i%++", "if<1> (i%<20)", "if<2> (i%|2==0)", "a%++", "else<2>",
      "if<3> (i%==17)", "exit %++", "endif<3>", "endif<2>", "endif<1>", "loop<1>"},
     {}},
    {"an exit in the else branch of an if chain ends the loop only",
     {"i% << 0", "n% << 0", "while<1> (i%<30)", "i%++", "if<1> (i%<10)", "n%++", "else<1>",
      "if<2> (i%==14)", "exit", "else<2>", "n%--", "endif<2>", "endif<1>", "loop<1>", "k% << n%"},
     {"i%=14", "n%=5", "k%=5"}},
};

TEST(PreparedLines, LeaveWhatTheTextPathLeaves) {
    // The expected values can be worked out by hand. In the case with an exit in an else branch,
    // n% rises to 9 while i% is below 10 and falls by 4 for i% 10 to 13, giving 5. At 14 the exit
    // leaves the loop, and the line after it still copies 5 to k%. In the nested loop, n% is 1 + 2
    // + ... + 20 = 210.
    for (const Case& c : kCases) expectSameBothWays(c, kPointFormat);
}

TEST(PreparedLines, LeaveWhatTheTextPathLeavesWithADecimalComma) {
    // The expected values were written for the point format, so they are dropped here and only the
    // agreement of the two paths is checked. The extra case brings its own: 12345 plus 30 steps is
    // 12375.
    for (const Case& c : kCases) expectSameBothWays(Case{c.what, c.lines, {}}, kCommaFormat);
    // "1234.5" read in this locale is 12345: its point is the thousands separator.
    expectSameBothWays({"a locale's number stepped",
                        {"i% << 0", "x% ~ 1234.5", "while<1> (i%<30)", "i%++", "x%++", "loop<1>"},
                        {"i%=30", "x%=12375"}},
                       kCommaFormat);
}

// Each step limit and each interrupt of `lines` stops both ways at the same line.
void expectSameStops(const std::vector<std::string>& lines) {
    // Consecutive stops put the end on one line after another: 1 to 40 cover the lines before the
    // loop and its first passes, 300 to 310 a later stretch. Each number serves both as a step
    // limit and as a count of started lines.
    std::vector<std::uint64_t> stops;
    for (std::uint64_t k = 1; k <= 40; ++k) stops.push_back(k);
    for (std::uint64_t k = 300; k <= 310; ++k) stops.push_back(k);
    for (std::uint64_t stop : stops) {
        for (bool traced : {false, true}) {
            RunSetting limited{false, traced, kPointFormat, stop, std::nullopt};
            Observed text = runLines(lines, limited);
            // Only this flag changes between the two runs, so a difference can come only from the
            // prepared layer.
            limited.prepared = true;
            EXPECT_EQ(runLines(lines, limited), text) << "step limit " << stop;
            // Makes sure the limit really stopped the run; two runs that both went to the end
            // would compare equal and prove nothing.
            EXPECT_NE(text.failedLine, 0) << "step limit " << stop;
        }
        // Needs no traced variant, because runLines attaches the recorder whenever an interrupt is
        // set and the trace is compared anyway.
        RunSetting interrupted{false, false, kPointFormat, std::nullopt, stop};
        Observed text = runLines(lines, interrupted);
        interrupted.prepared = true;
        EXPECT_EQ(runLines(lines, interrupted), text) << "interrupt after " << stop;
        EXPECT_EQ(text.failure, "interrupted") << stop;
    }
}

// A loop stopped by a step limit or an interrupt at every line of its first passes and of a
// pass well into it stops at the same line, with the same store and trace: on an if line, in
// a branch, on an empty branch and on the while line's retest.
TEST(PreparedLines, StopAtTheSameLineAsTheTextPath) {
    // The bound of 1000 passes lies far beyond the largest stop, 310, so no program ends by itself
    // before it is stopped.
    const std::vector<std::vector<std::string>> programs = {
        {"i% << 0", "a% << 0", "while<1> (i%<1000)", "i%++", "if<1> (i%|3==0)", "a%++", "else<1>",
         "a%--", "endif<1>", "loop<1>"},
        {"i% << 0", "a% << 0", "while<1> (i%<1000)", "i%++", "if<1> (i%|3==0)", "a%++", "else<1>",
         "if<2> (i%|2==0)", "else<2>", "a%--", "endif<2>", "endif<1>", "if<3> (i%|5==0)", "a%++",
         "endif<3>", "loop<1>"},
    };
    for (const std::vector<std::string>& lines : programs) expectSameStops(lines);
}

TEST(PreparedLines, AFullStoreFailsAsOnTheTextPath) {
    for (bool prepared : {false, true}) {
        testing::RecordingPlatform platform;
        MainT engine{platform};
        stateOf(engine).preparedExecution = prepared;
        LineList lines;
        for (const char* line : {"i% << 0", "while‹1› (i%<30)", "i%++", "loop‹1›", "i%++"})
            lines.push_back(fromUtf8(line));
        // Runs the loop first, so i% exists and its step line has been executed many times before
        // the store fills up.
        engine.Exec(lines, false);
        // i% already takes one entry, so counting from 1 adds 32766 more and reaches exactly
        // 32767. Starting at 0 would add one variable too many.
        for (std::size_t k = 1; k < kMaxStoreEntries; ++k)
            engine.add_var(u"v" + fromUtf8(std::to_string(k)) + u"%", u"1");
        // The store is full now: every lookup fails, as the text path's does.
        lines = {u"i%++"};
        // Fails although i% is in the store and the line would add nothing. A prepared step that
        // went straight to the variable would miss this failure.
        EXPECT_EQ(testing::execFailure(engine, lines),
                  "16-bit overflow: the variable store is full (32767 entries)");
    }
}

TEST(PreparedLines, AWhileLineStillCountsEveryTest) {
    for (bool prepared : {false, true}) {
        testing::RecordingPlatform platform;
        MainT engine{platform};
        stateOf(engine).preparedExecution = prepared;
        // The limit of 100 is chosen so that the value of i% reveals which lines were counted.
        stateOf(engine).runControl.setLimits(RunLimits{100, std::nullopt});
        LineList lines = {u"i% << 0", Text(kWhileOpen) + u"1" + kBlockClose + u" (i%<1000)",
                          u"i%++", u"loop\u20391\u203A"};
        EXPECT_NE(testing::execFailure(engine, lines), "no failure");
        // The first line takes one step and each pass two, the while test and `i%++`, so 49 passes
        // end at 1 + 2 * 49 = 99. The next test is step 100, and the run fails before i% can
        // become 50. If the prepared loop left its tests uncounted, i% would come out higher.
        EXPECT_EQ(engine.get_var(u"i%").textForm(), u"49");
    }
}

}  // namespace
}  // namespace tandrel
