// The property store: storing, lookups, the store limit and the replacement of references.
#include <gtest/gtest.h>

#include "core/state.h"
#include "engine_test.h"
#include "store/named_store.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

using EvalProp = testing::EngineTest;
using PropertyStore = testing::EngineTest;

const Text kNotFound = u"Propriedade não encontrada: ";
// The number between U+00A2 and U+00A4 is part of the property's name, so this caption and a plain
// "Form.caption" are different entries.
const Text kCaption1 = u"Form.\u00A21\u00A4.caption";

/// Stores a property without the window effect that set_prp gives "Form." names.
void storeDirectly(MainT& engine, const Text& name, const Text& value) {
    stateOf(engine).prpTable->store(name, value);
}

TEST_F(PropertyStore, SetTwiceKeepsOneElementWithTheSecondValue) {
    engine.set_prp(u"Database.name", u"\"a\"");
    engine.set_prp(u"Database.name", u"\"b\"");
    EXPECT_EQ(engine.get_prp(u"Database.name").textForm(), u"\"b\"");
    // The store begins with one placeholder element under the empty name, so its size is one more
    // than the number of properties: one property here gives 2.
    EXPECT_EQ(stateOf(engine).prpTable->size(), 2u);
    expectNoBox();
}

TEST_F(PropertyStore, NamesAreExactAndValuesUnchanged) {
    // The names are close to each other or to the "Form." prefix on purpose: a lookup that ignored
    // case or matched loosely would give back a neighbour's value. Five properties and the
    // placeholder make the six elements checked below.
    const std::pair<const char16_t*, const char16_t*> stored[] = {
        {u"Database.name", u"\"x y\""},    {u"database.name", u"12"},
        {u"Formx.caption", u"any \"text"}, {u"form.caption", u""},
        {u"plain", u"   spaced   "},
    };
    for (const auto& [name, value] : stored) engine.set_prp(name, value);
    for (const auto& [name, value] : stored)
        EXPECT_EQ(engine.get_prp(name).textForm(), value) << toUtf8(name);
    expectNoBox();
    EXPECT_EQ(stateOf(engine).prpTable->size(), 6u);
}

TEST_F(PropertyStore, MissingNameShowsTheBoxAndGivesEmpty) {
    // A similar name is stored first, to show that the lookup does not settle for it. The size
    // stays 2 afterwards, so a failed lookup adds no element.
    storeDirectly(engine, u"Form.caption", u"1");
    EXPECT_TRUE(engine.get_prp(kCaption1).isEmpty());
    expectBox(kNotFound + u"'Form.\u00A21\u00A4.caption'");
    EXPECT_EQ(stateOf(engine).prpTable->size(), 2u);
}

TEST_F(PropertyStore, EmptyNameIsThePlaceholder) {
    EXPECT_TRUE(engine.get_prp(u"").isEmpty());
    // Setting the empty name overwrites the placeholder instead of adding an element, so the size
    // stays 1. Reading it shows no box, even before it has been set.
    engine.set_prp(u"", u"5");
    EXPECT_EQ(engine.get_prp(u"").textForm(), u"5");
    EXPECT_EQ(stateOf(engine).prpTable->size(), 1u);
    expectNoBox();
}

TEST_F(PropertyStore, FullStoreFailsEverySetAndGet) {
    // Stores p1 to p32766, which with the placeholder makes 32767 elements. One more fills the
    // store at 32768.
    for (int i = 1; i < 32767; ++i) engine.set_prp(u"p" + fromUtf8(std::to_string(i)), u"1");
    EXPECT_EQ(engine.get_prp(u"p32766").textForm(), u"1");
    engine.set_prp(u"last", u"2");  // the 32767th property still fits
    EXPECT_EQ(stateOf(engine).prpTable->size(), 32768u);
    EXPECT_THROW(engine.set_prp(u"one more", u"3"), Failure);
    // Once the store is full, even a name it already holds can be neither set nor read. The
    // refused calls change nothing, so the last element is read from the table itself and still
    // has "2".
    EXPECT_THROW(engine.set_prp(u"last", u"3"), Failure);
    EXPECT_THROW(engine.get_prp(u"last"), Failure);
    EXPECT_EQ(stateOf(engine).prpTable->size(), 32768u);
    EXPECT_EQ(stateOf(engine).prpTable->back().value.textForm(), u"2");
}

struct LineCase {
    const char16_t* line;
    const char16_t* expected;
};

// Gives the engine the three properties the tables below refer to, then evaluates the line. The
// quotes belong to the stored values, so they appear in the result as well.
Text withProperties(MainT& engine, const Text& line) {
    engine.set_prp(u"Database.name", u"\"db\"");
    storeDirectly(engine, kCaption1, u"\"Fim\"");
    engine.set_prp(u"n", u"7");
    return engine.EvalProp(line).textForm();
}

TEST_F(EvalProp, ReplacesReferencesByStoredTexts) {
    // A reference is a name between two equal markers, each a number between U+00AE and U+00A9.
    // The whole of it, markers included, gives way to the stored text: with n as 7, the row with
    // marker 10 turns "(", reference, ")+1" into "(7)+1". Numbers need not start at 1 or rise
    // along the line.
    const LineCase cases[] = {
        {u"", u""},
        {u"1+2 & \"x\"", u"1+2 & \"x\""},
        {u"\u00AE3\u00A9Form.\u00A21\u00A4.caption\u00AE3\u00A9", u"\"Fim\""},
        {u"\u00AE1\u00A9n\u00AE1\u00A9+\u00AE1\u00A9n\u00AE1\u00A9", u"7+7"},
        {u"\u00AE2\u00A9n\u00AE2\u00A9 & \u00AE1\u00A9Database.name\u00AE1\u00A9", u"7 & \"db\""},
        // Any number of digits: the character after the closing marker stays.
        {u"(\u00AE10\u00A9n\u00AE10\u00A9)+1", u"(7)+1"},
        {u"\u00AE123\u00A9n\u00AE123\u00A9+1", u"7+1"},
        {u"\u00AE32767\u00A9n\u00AE32767\u00A9)", u"7)"},
        {u"\u00AE0\u00A9n\u00AE0\u00A9", u"7"},
        // References inside a literal are replaced too: the scan does not know literals.
        {u"\"\u00AE1\u00A9n\u00AE1\u00A9\"", u"\"7\""},
    };
    for (const auto& c : cases) {
        // A new engine for each row keeps stored values and message boxes of one row from reaching
        // the next.
        testing::EngineOnPlatform fresh;
        EXPECT_EQ(withProperties(fresh.engine, c.line), c.expected) << toUtf8(c.line);
        testing::expectNoBox(fresh.platform, toUtf8(c.line));
    }
}

TEST_F(EvalProp, LinesThatAreNotWellFormedStayAsTheyAre) {
    // A reference needs both markers with the same number, written without a leading zero. In the
    // odd-count row the first two markers pair up and give 7, and the third is left in the text.
    const LineCase cases[] = {
        {u"\u00AE1\u00A9n", u"\u00AE1\u00A9n"},                            // unpaired
        {u"\u00AEn\u00AE", u"\u00AEn\u00AE"},                              // no closing character
        {u"\u00AEx\u00A9n\u00AEx\u00A9", u"\u00AEx\u00A9n\u00AEx\u00A9"},  // no digits
        {u"\u00AE\u00A9n\u00AE\u00A9", u"\u00AE\u00A9n\u00AE\u00A9"},      // empty number
        {u"\u00AE01\u00A9n\u00AE01\u00A9", u"\u00AE01\u00A9n\u00AE01\u00A9"},  // leading zero
        {u"\u00AE1\u00A9n\u00AE1\u00A9\u00AE1\u00A9", u"7\u00AE1\u00A9"},      // odd count
        {u"\u00AE2\u00A9n\u00AE1\u00A9", u"\u00AE2\u00A9n\u00AE1\u00A9"},      // mismatched
    };
    for (const auto& c : cases) {
        testing::EngineOnPlatform fresh;
        EXPECT_EQ(withProperties(fresh.engine, c.line), c.expected) << toUtf8(c.line);
    }
}

TEST_F(EvalProp, MarkerNumberAbove32767Fails) {
    EXPECT_THROW(engine.EvalProp(u"\u00AE32768\u00A9n\u00AE32768\u00A9"), Failure);
    // This marker has no partner, yet it fails instead of staying as it is: the number's range
    // counts even when there is nothing to replace. Its twenty digits would not fit in 64 bits
    // either.
    EXPECT_THROW(engine.EvalProp(u"\u00AE99999999999999999999\u00A9"), Failure);
}

TEST_F(EvalProp, AbsentNameIsLookedUpOnceAndLeavesNothing) {
    // Both references carry the same number and name. Each is replaced by empty text, which leaves
    // "1+*", but the user sees a single box for the two.
    Text line = u"1+\u00AE4\u00A9Database.x\u00AE4\u00A9*\u00AE4\u00A9Database.x\u00AE4\u00A9";
    EXPECT_EQ(engine.EvalProp(line).textForm(), u"1+*");
    expectBox(kNotFound + u"'Database.x'");
}

TEST_F(EvalProp, StoredValueReadBackNotTheWindow) {
    // The value goes straight into the table and no window is opened here, so the caption can only
    // come from the store.
    storeDirectly(engine, kCaption1, u"\"stored\"");
    EXPECT_EQ(engine.EvalProp(u"\u00AE3\u00A9Form.\u00A21\u00A4.caption\u00AE3\u00A9").textForm(),
              u"\"stored\"");
}

TEST_F(EvalProp, ValuesHoldingMarkersEndTheirOwnPass) {
    // A value that holds its own reference is not expanded again by the same pass (it would
    // never end); a reference of a larger number that a value brings in is still replaced.
    engine.set_prp(u"self", u"\u00AE1\u00A9self\u00AE1\u00A9");
    // The pass for number 1 turns the second line below into two references numbered 2, one from
    // the value and one already there. The pass for number 2 then replaces both, giving "7+7".
    engine.set_prp(u"outer", u"\u00AE2\u00A9n\u00AE2\u00A9");
    engine.set_prp(u"n", u"7");
    EXPECT_EQ(engine.EvalProp(u"\u00AE1\u00A9self\u00AE1\u00A9").textForm(),
              u"\u00AE1\u00A9self\u00AE1\u00A9");
    EXPECT_EQ(
        engine.EvalProp(u"\u00AE1\u00A9outer\u00AE1\u00A9+\u00AE2\u00A9n\u00AE2\u00A9").textForm(),
        u"7+7");
}

TEST_F(EvalProp, LineLengthLimit) {
    EXPECT_EQ(engine.EvalProp(Text(32766, u'1')).textForm().size(), 32766u);
    EXPECT_THROW(engine.EvalProp(Text(32767, u'1')), Failure);
    // The limit of 32766 characters holds for the result as well as for the line passed in. This
    // value plus nine digits makes 32769 and fails, while six digits make exactly 32766 and pass.
    engine.set_prp(u"big", Text(32760, u'x'));
    EXPECT_THROW(engine.EvalProp(u"\u00AE1\u00A9big\u00AE1\u00A9123456789"), Failure);
    EXPECT_EQ(engine.EvalProp(u"\u00AE1\u00A9big\u00AE1\u00A9123456").textForm().size(), 32766u);
}

}  // namespace
}  // namespace tandrel
