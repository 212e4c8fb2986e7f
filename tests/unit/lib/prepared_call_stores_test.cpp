// Assignments of lines with library calls stored straight from the calls' results: the same
// stores, boxes, failures and trace as the text path's add_var.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "engine_test.h"
#include "library_test_support.h"
#include "prepared_differential.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/tool_support.h"

namespace tandrel::testing {
namespace {

struct StoreProgram {
    const char* name;
    std::vector<Text> lines;
    NumberFormat format = {};
};

/// The lines of a loop of four passes around `body`, after `setUp`.
std::vector<Text> inLoop(std::vector<Text> setUp, const std::vector<Text>& body) {
    setUp.push_back(u"i% << 0");
    setUp.push_back(u"while\u20391\u203a (i%<4)");
    setUp.push_back(u"i%++");
    setUp.insert(setUp.end(), body.begin(), body.end());
    setUp.push_back(u"loop\u20391\u203a");
    return setUp;
}

const Text kMid = marked(1, u"String.mid(\"abcdefghij\"" + kSep + u"(i%|5)+1" + kSep + u"3)");
const Text kLength = marked(2, u"String.length(t$)");
const Text kLetter = marked(1, u"String.left(\"ab\"" + kSep + u"1)");
const Text kTwo = marked(1, u"String.length(\"ab\")");

std::vector<StoreProgram> storePrograms() {
    return {
        {"joins_onto_a_text_variable",
         inLoop({u"t$ << \"\"", u"n% << 0"},
                {u"t$ << " + kMid + u" & \"-\" & i%", u"n% << n%+" + kLength})},
        {"joins_onto_the_variable_they_read",
         inLoop({u"t$ << \"x\""},
                {u"t$ << " + marked(1, u"String.left(t$" + kSep + u"2)") + u" & t$",
                 u"t$ << t$ & " + kLength})},
        {"joins_onto_other_types_and_new_variables",
         inLoop({u"n% << 0", u"b@ << 0", u"u << 0"},
                {u"n% << " + kLetter + u" & \"x\"", u"b@ << " + kLetter + u" & \"x\"",
                 u"u << " + kLetter + u" & i%", u"new$ << " + kLetter + u" & i%",
                 u"late% << " + kTwo + u" & i%"})},
        {"single_results_onto_every_type",
         inLoop({u"t$ << \"\"", u"n% << 0", u"b@ << 0", u"u << 0"},
                {u"t$ << " + kTwo, u"n% << " + kTwo, u"b@ << " + kTwo, u"u << " + kTwo,
                 u"t$ << " + kLetter, u"n% << " + kLetter, u"b@ << " + kLetter, u"u << " + kLetter,
                 u"v << " + kTwo})},
        {"formulas_onto_every_type",
         inLoop({u"t$ << \"abc\"", u"n% << 0", u"b@ << 0", u"u << 0", u"f% << 0"},
                {u"n% << n%+" + kLength, u"t$ << 1+" + kLength, u"b@ << " + kLength + u"-3",
                 u"u << " + kLength + u"*i%", u"f% << " + kLength + u"/i%",
                 u"f% << -" + kLength + u"*0", u"f% << " + kLength + u"*999999999999999",
                 u"m% << " + kLength + u"+1"})},
        {"formulas_in_a_decimal_comma_format",
         inLoop({u"t$ << \"abc\"", u"n% << 0", u"f% << 0"},
                {u"n% << n%+" + kLength, u"f% << " + kLength + u"/2",
                 u"t$ << " + kMid + u" & n% & f%"}),
         NumberFormat{u',', u'.', true}},
        {"one_line_of_calls_onto_targets_in_turn",
         inLoop(
             {u"a$ << \"\"", u"n% << 0", u"t$ << \"abc\""},
             {u"a$ << " + kMid + u" & i%", u"b$ << " + kMid + u" & i%", u"a$ << " + kMid + u" & i%",
              u"n% << n%+" + kLength, u"m% << n%+" + kLength, u"u << n%+" + kLength})},
        {"property_targets", inLoop({u"\u00AE1\u00A9p\u00AE1\u00A9 << 0"},
                                    {u"\u00AE1\u00A9p\u00AE1\u00A9 << " + kLetter + u" & i%",
                                     u"\u00AE1\u00A9q\u00AE1\u00A9 << i%+" + kTwo})},
        {"boxes_before_the_store",
         inLoop({u"t$ << \"\"", u"n% << 0"},
                {u"t$ << " + marked(1, u"System.messagebox(\"a\")") + u" & \"x\"",
                 u"n% << n%+" + marked(1, u"System.messagebox(\"b\")"),
                 u"t$ << " + marked(1, u"System.inputbox(\"q\")") + u" & \"!\""})},
        {"values_the_joins_do_not_cover",
         inLoop({u"t$ << \"\"", u"q$ << \"a\"\"b\"", u"d% << 2.5"},
                {u"t$ << " + marked(1, u"String.left(q$" + kSep + u"9)") + u" & \"x\"",
                 u"t$ << " + kLetter + u" & d%", u"t$ << " + kLetter + u" & missing$",
                 u"t$ << " + kLetter + u" & \"\u00AE1\u00A9\""})},
    };
}

void PrintTo(const StoreProgram& program, std::ostream* out) { *out << program.name; }

class PreparedCallStores : public ::testing::TestWithParam<StoreProgram> {};

TEST_P(PreparedCallStores, AgreeWithTheTextPath) {
    DifferentialProgram program;
    program.lines = GetParam().lines;
    program.format = GetParam().format;
    program.buttonAnswers = {7, 1};
    program.inputAnswers = {u"2,5", u"\"", u"12"};
    auto difference = preparedDifference(program);
    EXPECT_FALSE(difference) << *difference << "\n" << describeProgram(program);
}

INSTANTIATE_TEST_SUITE_P(Programs, PreparedCallStores, ::testing::ValuesIn(storePrograms()),
                         [](const auto& entry) { return std::string(entry.param.name); });

/// Limits that end a loop the tests expect to fail if it does not fail.
RunLimits stepLimit() {
    RunLimits limits;
    limits.maxSteps = kDefaultStepLimit;
    return limits;
}

/// The failure of executing `lines` on `side`, or nothing when none ended it.
std::string failureOf(EngineOnPlatform& side, LineList lines) {
    try {
        side.engine.Exec(lines, true);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

// A value that would take the store past its characters fails as add_var does, and the
// variable keeps the text it had: a join's literal growing by a character a pass, a formula's
// whole number growing by a digit a pass. The store is filled by a host's long text.
TEST(PreparedCallStores, KeepTheOldTextAtTheCharacterLimit) {
    constexpr std::size_t kMax = NamedStore::kMaxCharacters;
    struct Growing {
        Text line;
        Text start;
        Text kept;
    };
    // Names and texts: 4 + kMax - 13 for big$, 2 + 2 for the variable, so 5 characters are
    // left for it to grow by.
    const std::vector<Growing> cases = {
        {u"s$ << " + kLetter + u" & s$", u"\"\"", u"\"aaaaa\""},
        {u"n% << n%*10+" + kTwo, u"22", u"2222222"},
    };
    for (const Growing& growing : cases) {
        const Text name = growing.line.substr(0, 2);
        const LineList loop{u"while\u20391\u203a (1)", growing.line, u"loop\u20391\u203a"};
        for (bool prepared : {true, false}) {
            EngineOnPlatform side;
            stateOf(side.engine).preparedExecution = prepared;
            side.engine.setLimits(stepLimit());
            side.engine.add_var(u"big$", u"\"" + Text(kMax - 15, u'a') + u"\"");
            side.engine.add_var(name, growing.start);
            EXPECT_EQ(failureOf(side, loop),
                      "memory limit: the variable store would hold more than 33554432 characters "
                      "of names and texts")
                << u8(growing.line) << prepared;
            EXPECT_EQ(side.engine.get_var(name).textForm(), growing.kept)
                << u8(growing.line) << prepared;
            expectNoBox(side.platform);
        }
    }
}

// A full store fails the store of a call's value as add_var fails it, before anything is
// stored, whether the target is stored already or not. The line's calls were prepared by an
// earlier run, before the host filled the store.
TEST(PreparedCallStores, FailWhenTheStoreIsFull) {
    const Text value = u" << " + kLetter + u" & \"x\"";
    const LineList twice{u"i% << 0", u"while\u20391\u203a (i%<2)", u"i%++", u"t$" + value,
                         u"loop\u20391\u203a"};
    for (const Text& target : {Text(u"t$"), Text(u"other$")}) {
        for (bool prepared : {true, false}) {
            EngineOnPlatform side;
            stateOf(side.engine).preparedExecution = prepared;
            side.engine.setLimits(stepLimit());
            EXPECT_EQ(failureOf(side, twice), "");
            const NamedStore& store = *stateOf(side.engine).varTable;
            while (store.size() - 1 < kMaxStoreEntries)
                side.engine.add_var(u"v" + decimalText(static_cast<long long>(store.size())) + u"%",
                                    u"0");
            const LineList loop{u"while\u20391\u203a (1)", target + value, u"loop\u20391\u203a"};
            EXPECT_EQ(failureOf(side, loop),
                      "16-bit overflow: the variable store is full (32767 entries)")
                << u8(target) << prepared;
            // get_var would fail too: a full store fails every lookup.
            ASSERT_NE(store.find(u"t$"), nullptr);
            EXPECT_EQ(store.find(u"t$")->textForm(), u"\"ax\"");
            expectNoBox(side.platform);
        }
    }
}

/// Every variable `side` holds, in store order, with its text.
std::vector<std::string> variablesOf(EngineOnPlatform& side) {
    std::vector<std::string> texts;
    for (const NamedValue& v : storedVariables(side.engine))
        texts.push_back(u8(v.name) + "=" + u8(v.value.textForm()));
    return texts;
}

// The calls find their variables (arguments, join pieces, targets) where the store holds them
// now: after the stores are emptied, the same lines meet the same names in other places.
TEST(PreparedCallStores, FindTheirVariablesAfreshAfterTheStoresAreEmptied) {
    const std::vector<Text> body = {
        u"n% << n%+" + kLength,
        u"s$ << " + marked(1, u"String.left(t$" + kSep + u"2)") + u" & i% & a$"};
    const std::vector<std::vector<Text>> programs = {
        inLoop({u"a$ << \"first\"", u"t$ << \"abc\"", u"n% << 0", u"s$ << \"\""}, body),
        inLoop({u"t$ << \"wxyz\"", u"s$ << \"\"", u"n% << 5", u"a$ << \"second\""}, body),
        inLoop({u"s$ << \"\"", u"n% << 1", u"a$ << \"third\"", u"t$ << \"pq\""}, body),
    };
    EngineOnPlatform prepared;
    EngineOnPlatform textPath;
    stateOf(textPath.engine).preparedExecution = false;
    for (const std::vector<Text>& program : programs) {
        for (EngineOnPlatform* side : {&prepared, &textPath}) {
            resetStores(stateOf(side->engine));
            EXPECT_EQ(failureOf(*side, program), "");
        }
        EXPECT_EQ(variablesOf(prepared), variablesOf(textPath)) << u8(program.front());
    }
}

}  // namespace
}  // namespace tandrel::testing
