// A routine's text argument read from a variable is the text the variable held when it was
// read, also when a later argument shows a box during which the host writes to the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "library_test_support.h"
#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel::testing {
namespace {

const Text kHeld = u"\"" + Text(30, u'a') + u"\"";
const Text kWritten = u"\"" + Text(30, u'b') + u"\"";
// A nested call whose box the host answers with the button 1.
const Text kBox = u"\u01922\u00a3System.messagebox(\"q\")\u01922\u00a3";

/// A host that stores a new text in t$ while each message box is open.
class HostWritingDuringBoxes : public RecordingPlatform {
public:
    MainT* engine = nullptr;
    int messageBox(const Text& text, const Text& title, int style) override {
        int answer = RecordingPlatform::messageBox(text, title, style);
        engine->add_var(u"t$", kWritten);
        return answer;
    }
};

/// r after t$ was given its text and r the value of `call`, twice (the second run of the
/// line takes its prepared calls).
Text resultOf(const Text& call, bool prepared) {
    HostWritingDuringBoxes platform;
    MainT engine{platform};
    platform.engine = &engine;
    stateOf(engine).preparedExecution = prepared;
    const Text line = u"r << \u01921\u00a3" + call + u"\u01921\u00a3";
    LineList lines{u"t$ << " + kHeld, line, u"t$ << " + kHeld, line};
    engine.Exec(lines, true);
    return engine.get_var(u"r").textForm();
}

TEST(ArgumentTexts, KeepTheVariablesTextWhileALaterArgumentShowsABox) {
    struct Case {
        Text call;
        Text result;
    };
    const std::vector<Case> cases = {
        {u"String.left(t$" + kSep + kBox + u")", u"\"a\""},
        {u"String.right(t$" + kSep + kBox + u")", u"\"a\""},
        {u"String.mid(t$" + kSep + kBox + kSep + u"2)", u"\"aa\""},
        {u"String.compare(t$" + kSep + u"\"x\" & " + kBox + u")", u"0"},
    };
    for (const Case& c : cases) {
        for (bool prepared : {true, false})
            EXPECT_EQ(u8(resultOf(c.call, prepared)), u8(c.result)) << u8(c.call) << prepared;
    }
}

}  // namespace
}  // namespace tandrel::testing
