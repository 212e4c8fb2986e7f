// Text assignments on stored texts: "t$ << t$ & ..." joins onto the stored text, "s$ << t$"
// copies one into the other's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tandrel/value.h"

namespace tandrel {

struct EngineState;
class NamedStore;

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
    TextAppend(Text target, Text expression, Text suffix);
    /// Whether evaluating the rest of the expression cannot show a box.
    bool restShowsNoBox(const NamedStore& store) const;

    Text target_;
    Text expression_;
    Text suffix_;  // the expression after the target: spaces, "&" and the rest
    // For a suffix of text literals, "&" and spaces alone, which reads no variable: the
    // pieces its scans give and the length of its working text, the same on every pass.
    bool piecesFixed_ = false;
    std::vector<Text> fixedPieces_;
    std::size_t fixedWorkingSize_ = 0;
};

/// A text assignment whose expression is one variable (s$ << t$) onto a text variable. While
/// that variable holds one text literal, Eval2 of the expression gives that literal, which
/// add_var stores: the literal is copied into the target's own buffer, which keeps its room
/// from one pass to the next (a text of thousands of characters copied on every pass of a loop
/// allocates nothing).
class TextCopy {
public:
    /// The plan of the line `target << expression`; empty when it has not that form.
    static std::optional<TextCopy> of(const Text& target, const Text& expression);

    /// Carries the assignment out as `Eval2` and `add_var` do; false, with nothing done, when
    /// the store is full, either variable is missing or the source's text is not one text
    /// literal that Eval2 takes: the caller then takes that path.
    bool run(EngineState& state) const;

private:
    TextCopy(Text target, Text source) : target_(std::move(target)), source_(std::move(source)) {}

    Text target_;
    Text source_;
};

}  // namespace tandrel
