// What a compiled line reads, stores and leaves as text, found without running it.
#include <gtest/gtest.h>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

using Texts = std::vector<Text>;

// Each list is compared as a whole vector, so order and repeats count: `n%>=2 and n%!=3` must
// report n% twice. Rows stop at the last flag they need, and the flags they leave out stay false.
struct UseCase {
    const char16_t* line;
    Texts reads;
    // Holds typed targets only. In `cuont << 1` and `t~v%/3` the target has no type sign, so it is
    // expected among the bare words and not here.
    Texts stores;
    Texts bareWords;
    // The operators themselves, listed where a text is compared: `name$=="Bob"` gives `==`, while
    // the number test `n%!=3` gives nothing.
    Texts textComparisons;
    // In a condition `<<` stores nothing: for `if (a% << 1)` the row expects a% as a read, an
    // empty store list and this flag.
    bool assignsInCondition = false;
    // Expected for `FORM.open()` and for an `endif` without block marks, but not for an empty line
    // or a marked `endif`.
    bool doesNothing = false;
    // True when a single marked call makes up the whole line; two calls joined by `+` leave it
    // false.
    bool isOneCall = false;
};

// Marker characters: ‹ › block, ƒ £ call, ® © property, æ,Ø argument separator.
TEST(LineAnalysis, FindsWhatEachLineKindDoesWithNames) {
    const UseCase cases[] = {
        {u"x% << a% + b%*2", {u"a%", u"b%"}, {u"x%"}, {}, {}},
        {u"x$ << \"cuont\" & cuont", {}, {u"x$"}, {u"cuont"}, {}},
        {u"cuont << 1", {}, {}, {u"cuont"}, {}},
        {u"ok@ << true and not b@ or 1e5 > .5", {u"b@"}, {u"ok@"}, {}, {}},
        {u"x% << Math.sqrt(4)", {}, {u"x%"}, {u"Math.sqrt"}, {}},
        {u"n%++", {u"n%"}, {u"n%"}, {}, {}},
        {u"t~v%/3", {u"v%"}, {}, {u"t"}, {}},
        {u"if\u20391\u203A (name$==\"Bob\")", {u"name$"}, {}, {}, {u"=="}},
        {u"while\u20392\u203A (\"a\"<>(x$))", {u"x$"}, {}, {}, {u"<>"}},
        {u"if\u20391\u203A (n%>=2 and n%!=3)", {u"n%", u"n%"}, {}, {}, {}},
        {u"if\u20391\u203A (a% << 1)", {u"a%"}, {}, {}, {}, true},
        {u"\u01921\u00A3System.messagebox(\"hi\" \u00E6,\u00D8 t$)\u01921\u00A3",
         {u"t$"},
         {},
         {},
         {},
         false,
         false,
         true},
        {u"\u01921\u00A3Numeric.rnd()\u01921\u00A3+\u01921\u00A3Numeric.rnd()\u01921\u00A3",
         {},
         {},
         {},
         {}},
        {u"x$ << \u01922\u00A3String.left(\u01921\u00A3String.mid(a$ \u00E6,\u00D8 k \u00E6,\u00D8 "
         u"1)\u01921\u00A3 \u00E6,\u00D8 n%)\u01922\u00A3",
         {u"a$", u"n%"},
         {u"x$"},
         {u"k"},
         {}},
        {u"\u00AE1\u00A9Form.\u00A21\u00A4.caption\u00AE1\u00A9 << \"x\" & \u00AE2\u00A9Form.b"
         u"\u00AE2\u00A9",
         {},
         {},
         {},
         {}},
        {u"endif\u20391\u203A", {}, {}, {}, {}},
        {u"loop\u20392\u203A", {}, {}, {}, {}},
        {u"exit", {}, {}, {}, {}},
        {u"", {}, {}, {}, {}},
        {u"FORM.open()", {}, {}, {}, {}, false, true},
        {u"endif", {}, {}, {}, {}, false, true},
    };
    testing::RecordingPlatform platform;
    MainT engine(platform);
    for (const auto& c : cases) {
        CompiledLineUse use = analyzeCompiledLine(c.line);
        EXPECT_EQ(use.reads, c.reads) << toUtf8(c.line);
        EXPECT_EQ(use.stores, c.stores) << toUtf8(c.line);
        EXPECT_EQ(use.bareWords, c.bareWords) << toUtf8(c.line);
        EXPECT_EQ(use.textComparisons, c.textComparisons) << toUtf8(c.line);
        EXPECT_EQ(use.assignsInCondition, c.assignsInCondition) << toUtf8(c.line);
        EXPECT_EQ(use.doesNothing, c.doesNothing) << toUtf8(c.line);
        EXPECT_EQ(use.isOneCall, c.isOneCall) << toUtf8(c.line);
    }
    // The message box row would have left an event here if analysis had run the line.
    EXPECT_TRUE(platform.events.empty());
}

}  // namespace
}  // namespace tandrel
