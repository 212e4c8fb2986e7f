// Shared checks of the formula tests: a result and the boxes shown for it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel::testing {

/// The error value a failed formula gives.
inline const Text kErrorValue = u"\"#ERROR#\"";

/// `piece` written `times` times.
inline Text repeated(const Text& piece, std::size_t times) {
    Text out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

/// Expects exactly the formula error boxes for `formulas`, in order: text "Erro na fórmula: "
/// and the formula, title "Erro", error icon, OK button only.
inline void expectFormulaBoxes(const RecordingPlatform& platform, const std::vector<Text>& formulas,
                               const std::string& context) {
    ASSERT_EQ(platform.events.size(), formulas.size()) << context;
    for (std::size_t i = 0; i < formulas.size(); ++i) {
        EXPECT_EQ(platform.events[i].kind, "msgbox") << context;
        EXPECT_EQ(platform.events[i].text, u"Erro na fórmula: " + formulas[i]) << context;
        EXPECT_EQ(platform.events[i].title, u"Erro") << context;
        EXPECT_EQ(platform.events[i].style, 16) << context;
    }
}

}  // namespace tandrel::testing
