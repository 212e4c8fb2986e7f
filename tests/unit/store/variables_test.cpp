// The variable store: type checks, normalisation, lookups and name rules.
#include "store/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/numbers.h"
#include "core/state.h"
#include "engine_test.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/tool_support.h"

namespace tandrel {
namespace {

using VariableStore = testing::EngineTest;

struct StoreCase {
    const char16_t* name;
    const char16_t* value;
    bool accepted;
    const char16_t* stored;  // what get_var gives afterwards when accepted
};

TEST_F(VariableStore, TypeChecksAndNormalisation) {
    const StoreCase cases[] = {
        {u"x$", u"\"abc\"", true, u"\"abc\""}, {u"x$", u"abc", false, nullptr},
        {u"x$", u"", false, nullptr},          {u"x$", u"\"abc", true, u"\"abc"},
        {u"x$", u"abc\"", true, u"abc\""},     {u"x$", u"\"", true, u"\""},
        {u"n%", u"\"5\"", false, nullptr},     {u"n%", u"\"", false, nullptr},
        {u"n%", u"letters", true, u"letters"}, {u"n%", u"\"5", true, u"\"5"},
        {u"b@", u"\"x\"", false, nullptr},     {u"b@", u"-1", true, u"true"},
        {u"b@", u"1", true, u"true"},          {u"b@", u"2.5", true, u"true"},
        {u"b@", u"7abc", true, u"true"},       {u"b@", u" - 1", true, u"true"},
        {u"b@", u"0", true, u"false"},         {u"b@", u"", true, u"false"},
        {u"b@", u"letters", true, u"false"},   {u"b@", u"true", true, u"false"},
        {u"b@", u"1e3", true, u"true"},        {u"plain", u"any \"text", true, u"any \"text"},
    };
    for (const auto& c : cases) {
        testing::EngineOnPlatform fresh;
        fresh.engine.add_var(c.name, c.value);
        if (c.accepted) {
            testing::expectNoBox(fresh.platform, toUtf8(c.name) + " " + toUtf8(c.value));
            EXPECT_EQ(fresh.engine.get_var(c.name).textForm(), c.stored) << toUtf8(c.value);
        } else {
            testing::expectBox(
                fresh.platform,
                Text(u"Conversão implícita de tipos!\r\n") + c.name + u" << " + c.value,
                testing::kTandrelError, testing::kErrorIcon, toUtf8(c.value));
        }
    }
}

// The prepared stores write a value straight into the store only where add_var would store it
// unchanged; a boolean keeps its truth instead, and a mismatched kind shows the box.
TEST_F(VariableStore, StoresUnchangedAgreesWithAddVariable) {
    struct Case {
        const char16_t* name;
        bool textLiteral;
        bool unchanged;
    };
    const Case cases[] = {
        {u"t$", true, true},    {u"t$", false, false},   {u"n%", true, false},
        {u"n%", false, true},   {u"b@", true, false},    {u"b@", false, false},
        {u"plain", true, true}, {u"plain", false, true},
    };
    for (const Case& c : cases) {
        const Text value = c.textLiteral ? u"\"ab\"" : u"12";
        EXPECT_EQ(storesUnchanged(c.name, c.textLiteral), c.unchanged) << toUtf8(c.name);
        testing::EngineOnPlatform fresh;
        fresh.engine.add_var(c.name, value);
        bool storedAsGiven =
            fresh.platform.boxTexts().empty() && fresh.engine.get_var(c.name).textForm() == value;
        EXPECT_EQ(storedAsGiven, c.unchanged) << toUtf8(c.name);
    }
}

TEST_F(VariableStore, FailedCheckKeepsTheOldValue) {
    engine.add_var(u"x$", u"\"old\"");
    engine.add_var(u"x$", u"abc");
    EXPECT_EQ(engine.get_var(u"x$").textForm(), u"\"old\"");
}

TEST_F(VariableStore, OverwriteInPlaceAndCaseSensitiveNames) {
    engine.add_var(u"a%", u"1");
    engine.add_var(u"A%", u"2");
    engine.add_var(u"a%", u"3");
    EXPECT_EQ(engine.get_var(u"a%").textForm(), u"3");
    EXPECT_EQ(engine.get_var(u"A%").textForm(), u"2");
    EXPECT_EQ(stateOf(engine).varTable->size(), 3u);
}

TEST_F(VariableStore, MissingNameShowsBoxAndGivesEmpty) {
    EXPECT_TRUE(engine.get_var(u"nope%").isEmpty());
    expectBox(u"Variável não encontrada: 'nope%'");
}

TEST_F(VariableStore, EmptyNameIsThePlaceholder) {
    engine.add_var(u"", u"text");
    EXPECT_EQ(engine.get_var(u"").textForm(), u"text");
    EXPECT_EQ(stateOf(engine).varTable->size(), 1u);
    expectNoBox();
}

TEST_F(VariableStore, FullStoreFailsEveryCall) {
    for (int i = 1; i < 32767; ++i) engine.add_var(u"v" + fromUtf8(std::to_string(i)), u"1");
    engine.add_var(u"last", u"1");  // the 32767th variable still fits
    EXPECT_THROW(engine.add_var(u"more", u"1"), Failure);
    EXPECT_THROW(engine.get_var(u"last"), Failure);
}

// The store holds at most 32 Mi characters of names and texts; a store that would pass them
// fails and keeps what it held, whichever way the text comes: add_var, a step, a join onto
// the variable itself in a loop (the executor's in-place join), or a property. A host may
// store long texts; a script fills a store with many variables.
TEST_F(VariableStore, CharacterLimitKeepsTheOldValue) {
    constexpr std::size_t kMax = std::size_t{32} * 1024 * 1024;
    auto quoted = [](std::size_t characters) { return u"\"" + Text(characters - 2, u'a') + u"\""; };
    engine.add_var(u"t$", quoted(kMax - 2));  // the name's two characters and the text: kMax
    EXPECT_THROW(engine.add_var(u"n", u""), Failure);
    EXPECT_THROW(engine.add_var(u"t$", quoted(kMax - 1)), Failure);
    EXPECT_EQ(engine.get_var(u"t$").textForm().size(), kMax - 2);
    expectNoBox();
    engine.add_var(u"t$", quoted(kMax - 4));
    engine.add_var(u"n", u"9");
    EXPECT_THROW(engine.add_var(u"n", u"10"), Failure);
    LineList step{u"n++"};
    EXPECT_THROW(engine.Exec(step, true), Failure);
    EXPECT_EQ(engine.get_var(u"n").textForm(), u"9");

    // No expression makes a text of 32,767 characters or more, so many variables fill a store.
    engine.add_var(u"t$", quoted(kMax - 13));
    engine.add_var(u"s$", u"\"ab\"");  // with n% = 9: room for 3 more characters
    LineList loop{u"while\u20391\u203a (1)", u"s$ << s$ & \"x\"", u"loop\u20391\u203a"};
    try {
        engine.Exec(loop, true);
        ADD_FAILURE() << "the loop ended";
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(),
                     "memory limit: the variable store would hold more than 33554432 characters "
                     "of names and texts");
    }
    EXPECT_EQ(engine.get_var(u"s$").textForm(), u"\"abxxx\"");

    engine.set_prp(u"p", quoted(kMax - 1));
    EXPECT_THROW(engine.set_prp(u"Form.1.caption", u"x"), Failure);
    expectNoBox();  // the window was not touched either
}

// A copy of one variable into another (the executor's copy of a literal) fails at the limit
// as add_var does, and the target keeps its text.
TEST_F(VariableStore, CharacterLimitKeepsTheTargetOfACopy) {
    constexpr std::size_t kMax = std::size_t{32} * 1024 * 1024;
    engine.add_var(u"a$", u"\"" + Text(kMax - 16, u'a') + u"\"");
    engine.add_var(u"b$", u"\"abc\"");
    engine.add_var(u"c$", u"\"x\"");  // the store is full to the character
    LineList copy{u"while\u20391\u203a (1)", u"c$ << b$", u"loop\u20391\u203a"};
    EXPECT_THROW(engine.Exec(copy, true), Failure);
    EXPECT_EQ(engine.get_var(u"c$").textForm(), u"\"x\"");
    expectNoBox();
}

// A number held as a number reads as the text it stands for, whoever reads it.
TEST_F(VariableStore, HeldNumbersReadAsTheirText) {
    NamedStore& store = *stateOf(engine).varTable;
    engine.add_var(u"a%", u"\"x\"q");
    engine.add_var(u"b%", u"7");
    std::size_t a = *store.position(u"a%");
    std::size_t b = *store.position(u"b%");
    store.putWholeNumber(a, -123456789012345.0);
    store.putWholeNumber(b, 0);
    EXPECT_EQ(store.lengthAt(a), 16u);
    EXPECT_EQ(store.wholeNumberAt(a), -123456789012345.0);
    EXPECT_FALSE(store.plainLiteralAt(a));
    EXPECT_EQ(store.textAt(a), u"-123456789012345");
    EXPECT_EQ(engine.get_var(u"b%").textForm(), u"0");
    store.putWholeNumber(b, 42);
    store.putWholeNumber(a, 5);
    std::vector<NamedValue> all = storedVariables(engine);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].value.textForm(), u"5");
    EXPECT_EQ(all[1].value.textForm(), u"42");
    store.putWholeNumber(a, 6);
    EXPECT_EQ(store.takeText(a), u"6");
    store.putText(a, u"1.5");
    EXPECT_FALSE(store.wholeNumberAt(a));
    EXPECT_EQ(engine.get_var(u"a%").textForm(), u"1.5");
}

// A text exchanged for the one stored reads as stored, from a held number or a text alike,
// and counts its characters; past the limit it fails and the old text stays.
TEST_F(VariableStore, ExchangedTextsReadAsStored) {
    constexpr std::size_t kMax = std::size_t{32} * 1024 * 1024;
    NamedStore& store = *stateOf(engine).varTable;
    engine.add_var(u"a", u"\"x\"");
    engine.add_var(u"b", u"1");
    std::size_t a = *store.position(u"a");
    std::size_t b = *store.position(u"b");
    store.putWholeNumber(b, 12345);
    Text text = u"\"abc\"";
    store.exchangeText(b, text, true);
    EXPECT_EQ(store.textAt(b), u"\"abc\"");
    EXPECT_TRUE(store.plainLiteralAt(b));
    EXPECT_FALSE(store.wholeNumberAt(b));
    text = u"42";
    store.exchangeText(a, text, false);
    EXPECT_EQ(text, u"\"x\"");
    EXPECT_EQ(store.wholeNumberAt(a), 42.0);
    EXPECT_FALSE(store.plainLiteralAt(a));
    std::vector<NamedValue> all = storedVariables(engine);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].value.textForm(), u"42");
    EXPECT_EQ(all[1].value.textForm(), u"\"abc\"");
    // The names' 2 characters and "42" leave room for a text of kMax - 4 characters at b.
    text = u"\"" + Text(kMax - 6, u'a') + u"\"";
    store.exchangeText(b, text, true);
    text = u"\"" + Text(kMax - 5, u'a') + u"\"";
    EXPECT_THROW(store.exchangeText(b, text, true), Failure);
    EXPECT_EQ(store.lengthAt(b), kMax - 4);
    EXPECT_EQ(engine.get_var(u"a").textForm(), u"42");
}

// A held number counts the characters of its text against the store's limit.
TEST_F(VariableStore, HeldNumbersCountTheirCharacters) {
    constexpr std::size_t kMax = std::size_t{32} * 1024 * 1024;
    NamedStore& store = *stateOf(engine).varTable;
    engine.add_var(u"t$", u"\"" + Text(kMax - 9, u'a') + u"\"");
    engine.add_var(u"n", u"9");  // room for 3 more characters
    std::size_t n = *store.position(u"n");
    store.putWholeNumber(n, 9999);
    EXPECT_THROW(store.putWholeNumber(n, 99999), Failure);
    EXPECT_EQ(engine.get_var(u"n").textForm(), u"9999");
    EXPECT_THROW(engine.add_var(u"m", u""), Failure);
}

// A step of a whole number gives the number and the text of the sum, whether or not the old
// number's text was written, across the lengths' edges: powers of ten, zero and the signs.
TEST_F(VariableStore, SteppedWholeNumbersReadAsTheirSums) {
    struct StepCase {
        const char16_t* before;
        int delta;
        const char16_t* after;  // empty: not covered, the entry unchanged
    };
    const StepCase cases[] = {
        {u"8", 1, u"9"},
        {u"9", 1, u"10"},
        {u"10", -1, u"9"},
        {u"11", -1, u"10"},
        {u"99", 1, u"100"},
        {u"100", -1, u"99"},
        {u"0", 1, u"1"},
        {u"0", -1, u"-1"},
        {u"-1", 1, u"0"},
        {u"1", -1, u"0"},
        {u"-9", -1, u"-10"},
        {u"-10", 1, u"-9"},
        {u"-11", 1, u"-10"},
        {u"-100", 1, u"-99"},
        {u"41", 1, u"42"},
        {u"-42", -1, u"-43"},
        {u"999999999999998", 1, u"999999999999999"},
        {u"-999999999999998", -1, u"-999999999999999"},
        {u"999999999999999", 1, u""},
        {u"-999999999999999", -1, u""},
        {u"1.5", 1, u""},
        {u"\"7\"", 1, u""},
        {u"007", 1, u""},
        {u"-0", 1, u""},
    };
    for (const StepCase& c : cases) {
        for (bool heldBefore : {false, true}) {
            testing::EngineOnPlatform fresh;
            NamedStore& store = *stateOf(fresh.engine).varTable;
            fresh.engine.add_var(u"n", c.before);
            std::size_t n = *store.position(u"n");
            // Held: the old number's text is not written when the step comes.
            if (heldBefore && store.wholeNumberAt(n))
                store.putWholeNumber(n, *store.wholeNumberAt(n));
            Text after = *c.after ? Text(c.after) : Text(c.before);
            EXPECT_EQ(store.stepWholeNumber(n, c.delta), *c.after != 0) << toUtf8(c.before);
            EXPECT_EQ(store.lengthAt(n), after.size()) << toUtf8(c.before) << " " << c.delta;
            EXPECT_EQ(store.textAt(n), after) << toUtf8(c.before) << " " << c.delta;
            EXPECT_EQ(store.wholeNumberAt(n), wholeNumberFormValue(after)) << toUtf8(after);
        }
    }
}

// Steps one after the other, read now and then, give each sum's text and length: the runs go
// through the powers of ten, zero and the signs both ways, and to the last exact whole number.
TEST_F(VariableStore, StepsAfterStepsReadAsTheirSums) {
    struct Run {
        long long start;
        std::vector<int> deltas;  // taken in turn, `steps` times
        int steps;
    };
    const Run runs[] = {
        {-1200, {1}, 2400},           {1200, {-1}, 2400},       {9, {1, -1}, 9},
        {-10, {1, 1, -1}, 30},        {1, {-1, -1, 1}, 30},     {999999999999990, {1}, 20},
        {-999999999999990, {-1}, 20}, {99, {1, 1, -1, -1}, 12},
    };
    for (const Run& r : runs) {
        testing::EngineOnPlatform fresh;
        NamedStore& store = *stateOf(fresh.engine).varTable;
        fresh.engine.add_var(u"n", fromUtf8(std::to_string(r.start)));
        std::size_t n = *store.position(u"n");
        long long value = r.start;
        for (int k = 0; k < r.steps; ++k) {
            int delta = r.deltas[k % r.deltas.size()];
            bool exact = value + delta > -1000000000000000 && value + delta < 1000000000000000;
            ASSERT_EQ(store.stepWholeNumber(n, delta), exact) << r.start << " step " << k;
            if (!exact) break;
            value += delta;
            Text expected = fromUtf8(std::to_string(value));
            ASSERT_EQ(store.lengthAt(n), expected.size()) << value;
            if (k % 7 == 0) {
                ASSERT_EQ(store.textAt(n), expected) << value;
            }
        }
        EXPECT_EQ(fresh.engine.get_var(u"n").textForm(), fromUtf8(std::to_string(value)));
    }
}

// A step whose longer text would pass the character limit is not covered and leaves the
// entry as it was; one that keeps or shortens its length goes on.
TEST_F(VariableStore, SteppedWholeNumbersCountTheirCharacters) {
    constexpr std::size_t kMax = std::size_t{32} * 1024 * 1024;
    NamedStore& store = *stateOf(engine).varTable;
    engine.add_var(u"t$", u"\"" + Text(kMax - 7, u'a') + u"\"");
    engine.add_var(u"n", u"98");  // the store is full to the character
    std::size_t n = *store.position(u"n");
    EXPECT_TRUE(store.stepWholeNumber(n, 1));
    EXPECT_FALSE(store.stepWholeNumber(n, 1));
    EXPECT_EQ(engine.get_var(u"n").textForm(), u"99");
    EXPECT_TRUE(store.stepWholeNumber(n, -1));
    EXPECT_EQ(store.textAt(n), u"98");
    store.putText(n, u"10");
    EXPECT_TRUE(store.stepWholeNumber(n, -1));  // one character fewer: room for one more
    EXPECT_NO_THROW(engine.add_var(u"m", u""));
    EXPECT_THROW(engine.add_var(u"k", u""), Failure);
}

TEST_F(VariableStore, TipoAndValidVar) {
    const std::pair<const char16_t*, int16_t> tipos[] = {{u"", 99},  {u"a$", 1},  {u"a%", 2},
                                                         {u"a@", 3}, {u"$a", 99}, {u"a", 99}};
    for (auto [name, code] : tipos) EXPECT_EQ(engine.Tipo(name), code) << toUtf8(name);
    const std::pair<const char16_t*, bool> names[] = {
        {u"_x", true},  {u"a$b%", true}, {u"abc", true},  {u"1a", false}, {u"$a", false},
        {u"@a", false}, {u"a-b", false}, {u"a b", false}, {u"né", false}, {u"", false}};
    for (auto [name, valid] : names) EXPECT_EQ(engine.validVar(name), valid) << toUtf8(name);
}

}  // namespace
}  // namespace tandrel
