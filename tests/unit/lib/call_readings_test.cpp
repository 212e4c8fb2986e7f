// Remembered readings of call texts: the same results, boxes and failures as reading afresh.
#include "lib/call_readings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "engine_test.h"
#include "lib/library.h"
#include "library_test_support.h"
#include "tandrel/engine.h"

namespace tandrel::testing {
namespace {

/// What one call of a routine gave: its result's text or its failure, and its boxes.
struct Outcome {
    std::string result;
    std::vector<Text> boxes;
    bool operator==(const Outcome&) const = default;
};

Outcome runOn(EngineOnPlatform& on, bool numeric, const Text& callText) {
    on.platform.events.clear();
    Outcome outcome;
    try {
        Value value =
            numeric ? on.engine.Execute_Numeric(callText) : on.engine.Execute_String(callText);
        outcome.result = toUtf8(value.textForm());
    } catch (const Failure& failure) {
        outcome.result = std::string("failure: ") + failure.what();
    }
    outcome.boxes = on.platform.boxTexts();
    return outcome;
}

// Call texts of the String and Numeric names (known, misspelt, of the other library, with and
// without parentheses) and arguments of texts, numbers, formulas, blanks and empty pieces.
Text randomCallText(std::mt19937& random) {
    static const std::vector<Text> names = {
        u"String.mid(",     u"String.left(",      u"String.right(",   u"String.length(",
        u"String.find(",    u"String.asc(",       u"String.compare(", u"String.chr(",
        u"String.isEmpty(", u"String.toNumeric(", u"String.()",       u"String.Mid(",
        u"Numeric.sqr(",    u"Numeric.toString(", u"Numeric.()",      u"Numeric.sqrt(",
        u"String.left"};
    static const std::vector<Text> arguments = {
        u"\"abcdefghij\"", u"\"\"", u"\"a, b\"", u"3", u"0",         u"-2",  u"2.6",   u"0.4",
        u"(1+2)*2",        u"7|3",  u"",         u" ", u"\"x\" & 5", u"1/0", u"\"7\"", u"1,5"};
    Text text = names[random() % names.size()];
    if (text.back() != u'(') return text;
    std::size_t count = random() % 4;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += u" \u00E6,\u00D8 ";
        text += arguments[random() % arguments.size()];
    }
    return text + (random() % 8 == 0 ? u"" : u")");
}

TEST(CallReadings, AgreeWithReadingAfreshOnRandomCalls) {
    std::mt19937 random(20261224);
    std::vector<Text> pool;
    for (int i = 0; i < 300; ++i) pool.push_back(randomCallText(random));
    EngineOnPlatform remembering;
    for (int i = 0; i < 4000; ++i) {
        const Text& callText = pool[random() % pool.size()];
        bool numeric = random() % 4 == 0;
        EngineOnPlatform fresh;
        EXPECT_EQ(runOn(remembering, numeric, callText), runOn(fresh, numeric, callText))
            << toUtf8(callText) << (numeric ? " (Numeric)" : " (String)");
    }
}

// Arguments of whole-number expressions take their plans from the second call on; with the
// variables holding whole numbers, fractions, texts, exponent forms or nothing, every call
// gives what the text path of a fresh engine gives.
TEST(CallReadings, PlannedArgumentsAgreeWithTheTextPathOnRandomValues) {
    std::mt19937 random(20261225);
    const std::vector<Text> names = {u"i%", u"n%", u"m%"};
    const std::vector<Text> values = {u"0",
                                      u"1",
                                      u"3",
                                      u"-2",
                                      u"7",
                                      u"12",
                                      u"-15",
                                      u"2.5",
                                      u"-.5",
                                      u"1E+20",
                                      u"\"4\"",
                                      u"true",
                                      u"99999999999999999"};
    const std::vector<Text> arguments = {
        u"(i%|5)+1", u"i%", u"3",        u"i%-n%", u"-i%",    u"i%*2+1", u"(i%+n%)*(i%-1)", u"i%/2",
        u"1/0",      u"m%", u"n% - -i%", u"(n%)",  u"i%==n%", u"i% < 3", u"2*(i%+(n%|3))"};
    std::vector<Text> calls;
    for (int i = 0; i < 40; ++i) {
        auto argument = [&] { return arguments[random() % arguments.size()]; };
        switch (random() % 4) {
            case 0:
                calls.push_back(u"String.mid(\"abcdefghij\"" + kSep + argument() + kSep +
                                argument() + u")");
                break;
            case 1: calls.push_back(u"String.chr(" + argument() + u"+64)"); break;
            case 2:
                calls.push_back(u"String.compare(" + argument() + kSep + argument() + u")");
                break;
            default: calls.push_back(u"String.left(\"abc\"" + kSep + argument() + u")");
        }
    }
    EngineOnPlatform remembering;
    for (int i = 0; i < 3000; ++i) {
        EngineOnPlatform fresh;
        for (const Text& name : names) {
            if (random() % 4 != 0) continue;
            Text value = values[random() % values.size()];
            if (random() % 3 != 0) value = decimalText(static_cast<long long>(random() % 21) - 8);
            remembering.engine.add_var(name, value);
        }
        for (const Text& name : names)
            if (auto stored = remembering.engine.get_var(name).textForm(); !stored.empty())
                fresh.engine.add_var(name, stored);
        remembering.platform.events.clear();
        const Text& callText = calls[random() % calls.size()];
        EXPECT_EQ(runOn(remembering, false, callText), runOn(fresh, false, callText))
            << toUtf8(callText) << " pass " << i;
    }
}

// A text argument that is one literal, or one variable holding one, is read where it is
// stored. Joined onto an empty literal ("" & x) the argument has the same value by the text
// path, so both calls must give the same results, boxes and failures.
TEST(CallReadings, StoredTextArgumentsAgreeWithTheTextPath) {
    std::mt19937 random(20261226);
    const std::vector<Text> values = {u"\"abcdefghij\"",           u"\"\"",  u"\"x\"", u"\"a, b\"",
                                      u"\"\u00E9t\u00E9 \u20AC\"", u"\"7\"", u"\"  \""};
    const std::vector<Text> texts = {u"t$", u"u$", u"\"abc\"", u"\"\"", u"\"hello, world\"", u"t$"};
    const std::vector<Text> numbers = {u"1", u"3", u"0", u"-1", u"2.6", u"40", u"i%"};
    auto call = [&](bool throughTextPath) {
        auto text = [&](const Text& chosen) {
            return throughTextPath ? u"\"\" & " + chosen : chosen;
        };
        Text a = texts[random() % texts.size()];
        Text b = texts[random() % texts.size()];
        Text n = numbers[random() % numbers.size()];
        Text m = numbers[random() % numbers.size()];
        switch (random() % 8) {
            case 0: return u"String.length(" + text(a) + u")";
            case 1: return u"String.mid(" + text(a) + kSep + n + kSep + m + u")";
            case 2: return u"String.left(" + text(a) + kSep + n + u")";
            case 3: return u"String.right(" + text(a) + kSep + n + u")";
            case 4: return u"String.find(" + text(a) + kSep + text(b) + u")";
            case 5: return u"String.compare(" + text(a) + kSep + text(b) + u")";
            case 6: return u"String.asc(" + text(a) + u")";
            default: return u"String.isEmpty(" + text(a) + u")";
        }
    };
    EngineOnPlatform on;
    for (int i = 0; i < 3000; ++i) {
        on.engine.add_var(u"t$", values[random() % values.size()]);
        on.engine.add_var(u"u$", values[random() % values.size()]);
        on.engine.add_var(u"i%", decimalText(static_cast<long long>(random() % 9) - 2));
        std::mt19937 same = random;
        Text direct = call(false);
        random = same;
        Text joined = call(true);
        EXPECT_EQ(runOn(on, false, direct), runOn(on, false, joined)) << toUtf8(direct);
    }
}

// Read where it is stored, a text keeps the text path's limits: a working text of 32,767
// characters is a 16-bit overflow, and a literal argument with a marker is expanded first.
TEST(CallReadings, StoredTextArgumentsKeepTheTextPathsLimits) {
    EngineOnPlatform on;
    const Text longest(kMaxPosition - 3, u'x');
    on.engine.add_var(u"t$", u"\"" + longest + u"\"");
    EXPECT_EQ(runOn(on, false, u"String.length(t$)").result, std::to_string(longest.size()));
    on.engine.add_var(u"t$", u"\"" + longest + u"x\"");
    EXPECT_NE(runOn(on, false, u"String.length(t$)").result.find("16-bit overflow"),
              std::string::npos);
    EngineOnPlatform fresh;
    EXPECT_EQ(runOn(on, false, u"String.length(\"a\u0192\")"),
              runOn(fresh, false, u"String.length(\"\" & \"a\u0192\")"));
}

TEST(CallReadings, StartAfreshPastTheirLimit) {
    EngineOnPlatform on;
    CallReadings readings;
    auto length = [](std::size_t i) {
        return u"String.length(\"" + Text(i % 7 + 1, u'a') + u"\" & " +
               decimalText(static_cast<long long>(i)) + u")";
    };
    std::shared_ptr<CallReading> first = readings.read(stringEntries(), length(0));
    for (std::size_t i = 1; i < kMaxCallReadings; ++i)
        readings.read(stringEntries(), length(i));
    EXPECT_EQ(readings.size(), kMaxCallReadings);
    EXPECT_EQ(readings.read(stringEntries(), length(0)), first);
    EXPECT_EQ(readings.size(), kMaxCallReadings);

    auto past = readings.read(stringEntries(), length(kMaxCallReadings));
    EXPECT_EQ(readings.size(), 1u);
    ASSERT_NE(past->entry, nullptr);
    EXPECT_EQ(Text(past->entry->text), u"String.length(");
    EXPECT_EQ(past->args, (ArgList{u"\"aa\" & 4096"}));
    // A reading handed out before stays whole for the call still running it.
    EXPECT_EQ(first->args, (ArgList{u"\"a\" & 0"}));
}

TEST(CallReadings, StartAfreshPastTheirCharacters) {
    EngineOnPlatform on;
    CallReadings readings;
    constexpr std::size_t kLength = 256;
    auto sized = [](std::size_t i, std::size_t length) {
        Text text = u"String.length(" + decimalText(static_cast<long long>(i)) + u")";
        return text.insert(text.size() - 1, length - text.size(), u' ');
    };
    constexpr std::size_t kFitting = kMaxCallReadingCharacters / kLength;
    for (std::size_t i = 0; i < kFitting; ++i)
        readings.read(stringEntries(), sized(i, kLength));
    EXPECT_EQ(readings.characters(), kMaxCallReadingCharacters);
    EXPECT_EQ(readings.size(), kFitting);

    // The last of them filled the memory exactly; one character more starts it afresh.
    const Text one = u"String.length(x)";
    auto past = readings.read(stringEntries(), one);
    EXPECT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings.characters(), one.size());
    EXPECT_EQ(past->args, (ArgList{u"x"}));
}

}  // namespace
}  // namespace tandrel::testing
