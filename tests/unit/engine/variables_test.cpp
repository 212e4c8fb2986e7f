// The variable store: type checks, normalisation, lookups and name rules.
#include <gtest/gtest.h>

#include "engine/state.h"
#include "recording_platform.h"
#include "store/named_store.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

// One store attempt on a fresh engine. A refused row leaves stored null, which is safe because the
// loop reads it only when accepted is true.
struct StoreCase {
    const char16_t* name;
    const char16_t* value;
    bool accepted;
    const char16_t* stored;  // what get_var gives afterwards when accepted
};

TEST(VariableStore, TypeChecksAndNormalisation) {
    // The name's last character picks the rule. A $ name needs a double quote at one end at least,
    // so "abc with no closing quote passes. A % name refuses only a value with a quote at both
    // ends, and a lone quote counts as both. An @ name refuses quoted text and otherwise stores
    // true when the leading number is not zero: 7abc gives true, while the word true has no number
    // and gives false.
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
        // A new platform and engine for each row keep the event count down to that row's own box.
        testing::RecordingPlatform platform;
        MainT engine(platform);
        engine.add_var(c.name, c.value);
        if (c.accepted) {
            EXPECT_TRUE(platform.events.empty()) << toUtf8(c.name) << " " << toUtf8(c.value);
            EXPECT_EQ(engine.get_var(c.name).textForm(), c.stored) << toUtf8(c.value);
        } else {
            // The count is asserted, not just expected, because the lines below index the first
            // event; a failure here also ends the remaining rows.
            ASSERT_EQ(platform.events.size(), 1u) << toUtf8(c.value);
            EXPECT_EQ(platform.events[0].text,
                      Text(u"Conversão implícita de tipos!\r\n") + c.name + u" << " + c.value);
            EXPECT_EQ(platform.events[0].title, u"Tandrel Error");
            EXPECT_EQ(platform.events[0].style, 16);
        }
    }
}

TEST(VariableStore, FailedCheckKeepsTheOldValue) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    engine.add_var(u"x$", u"\"old\"");
    engine.add_var(u"x$", u"abc");
    EXPECT_EQ(engine.get_var(u"x$").textForm(), u"\"old\"");
}

TEST(VariableStore, OverwriteInPlaceAndCaseSensitiveNames) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    engine.add_var(u"a%", u"1");
    engine.add_var(u"A%", u"2");
    engine.add_var(u"a%", u"3");
    EXPECT_EQ(engine.get_var(u"a%").textForm(), u"3");
    EXPECT_EQ(engine.get_var(u"A%").textForm(), u"2");
    // The three entries are a%, A% and the empty-named placeholder a new store already holds;
    // storing a% again replaced its value without adding an entry.
    EXPECT_EQ(stateOf(engine).varTable->size(), 3u);
}

TEST(VariableStore, MissingNameShowsBoxAndGivesEmpty) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    EXPECT_TRUE(engine.get_var(u"nope%").isEmpty());
    ASSERT_EQ(platform.events.size(), 1u);
    EXPECT_EQ(platform.events[0].text, u"Variável não encontrada: 'nope%'");
    EXPECT_EQ(platform.events[0].title, u"Tandrel Error");
    EXPECT_EQ(platform.events[0].style, 16);
}

TEST(VariableStore, EmptyNameIsThePlaceholder) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    // Storing under the empty name overwrites the placeholder, so the size stays at 1 and the
    // lookup finds a value without showing a box.
    engine.add_var(u"", u"text");
    EXPECT_EQ(engine.get_var(u"").textForm(), u"text");
    EXPECT_EQ(stateOf(engine).varTable->size(), 1u);
    EXPECT_TRUE(platform.events.empty());
}

TEST(VariableStore, FullStoreFailsEveryCall) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    // The loop adds v1 to v32766, so last is variable 32767, or entry 32768 with the placeholder.
    // After the next add throws, even reading the stored name last throws.
    for (int i = 1; i < 32767; ++i) engine.add_var(u"v" + fromUtf8(std::to_string(i)), u"1");
    engine.add_var(u"last", u"1");  // the 32767th variable still fits
    EXPECT_THROW(engine.add_var(u"more", u"1"), Failure);
    EXPECT_THROW(engine.get_var(u"last"), Failure);
}

TEST(VariableStore, TipoAndValidVar) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    // Only the final character decides the code: a$ gives 1, but $a ends in a letter and gives 99,
    // as does the empty name.
    const std::pair<const char16_t*, int16_t> tipos[] = {{u"", 99},  {u"a$", 1},  {u"a%", 2},
                                                         {u"a@", 3}, {u"$a", 99}, {u"a", 99}};
    for (auto [name, code] : tipos) EXPECT_EQ(engine.Tipo(name), code) << toUtf8(name);
    // A name must start with a letter or underscore, while a type character may stand inside it,
    // as in a$b%. The accented é is refused, and so is the empty name, although add_var accepts
    // that one.
    const std::pair<const char16_t*, bool> names[] = {
        {u"_x", true},  {u"a$b%", true}, {u"abc", true},  {u"1a", false}, {u"$a", false},
        {u"@a", false}, {u"a-b", false}, {u"a b", false}, {u"né", false}, {u"", false}};
    for (auto [name, valid] : names) EXPECT_EQ(engine.validVar(name), valid) << toUtf8(name);
}

}  // namespace
}  // namespace tandrel
