// Text assignments that extend their own target: "t$ << t$ & ..." joins onto the stored text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// A text assignment whose expression begins with its own target, a text variable, followed
/// by "&" (t$ << t$ & "x"). When the target holds one text literal, that literal is the first
/// piece of the expression and the join goes onto it, so the stored text is extended in place
/// rather than copied into a new result and back: building a text a piece a pass takes time
/// in proportion to its length.
class TextAppend {
public:
    /// The plan of the line `target << expression`; empty when the line has not that form or
    /// the expression holds a library call or a property reference (which could change the
    /// target before it is read).
    static std::optional<TextAppend> of(const Text& target, const Text& expression);

    /// Carries the assignment out, with the same boxes, failures and stored text as `Eval2`
    /// of the expression followed by `add_var`. False, with nothing done, when the target is
    /// not stored or its text is not one text literal: the caller then takes that path.
    bool run(EngineState& state);

private:
    TextAppend(Text target, Text expression, Text suffix)
        : target_(std::move(target)),
          expression_(std::move(expression)),
          suffix_(std::move(suffix)) {}

    Text target_;
    Text expression_;
    Text suffix_;  // the expression after the target: spaces, "&" and the rest
    // The store's stamp of the target after this plan last left it one text literal, and the
    // length of that literal.
    std::uint64_t plainStamp_ = 0;
    std::size_t plainLength_ = 0;
};

}  // namespace tandrel
