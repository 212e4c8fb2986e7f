// Shared set-up of the library tests: the engine test fixture with call tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "core/text_ops.h"
#include "engine_test.h"
#include "tandrel/engine.h"

namespace tandrel::testing {

/// The argument separator of compiled call texts.
inline const Text kSep = u" æ,Ø ";

/// `callText` between two call markers of `number`, as the precompiler writes a call.
inline Text marked(int number, const Text& callText) {
    Text marker = u"\u0192" + decimalText(number) + u"\u00A3";
    return marker + callText + marker;
}

/// One call of a library routine and what it must give.
struct CallCase {
    Text call;
    Text result;              // the text form of the result
    std::vector<Text> boxes;  // the message box texts shown, in order
};

inline std::string u8(const Text& text) { return toUtf8(text); }

class LibraryTest : public EngineTest {
protected:
    std::vector<Text> boxes() const { return platform.boxTexts(); }

    /// Checks each case on a fresh event list; `run` calls the routine under test.
    template <typename Run>
    void checkCases(const std::vector<CallCase>& cases, Run run) {
        for (const CallCase& c : cases) {
            platform.events.clear();
            Value result = run(c.call);
            EXPECT_EQ(u8(result.textForm()), u8(c.result)) << u8(c.call);
            expectBoxTexts(c.boxes, u8(c.call));
        }
    }

    /// Checks that each call ends with a run-time failure whose description holds `needle`.
    template <typename Run>
    void checkFailures(const std::vector<std::pair<Text, std::string>>& cases, Run run) {
        for (const auto& [call, needle] : cases) {
            try {
                run(call);
                ADD_FAILURE() << u8(call) << " did not fail";
            } catch (const Failure& failure) {
                EXPECT_NE(std::string(failure.what()).find(needle), std::string::npos)
                    << u8(call) << ": " << failure.what();
            }
        }
    }
};

}  // namespace tandrel::testing
