// The precompiler's line steps that have rules of their own: block numbering and marking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tandrel/value.h"

namespace tandrel {

/// What the start of one line says about blocks; reset for every line.
struct BlockFlags {
    bool beginsIf = false;     // "if " after the keywords were translated
    bool beginsWhile = false;  // "while "
    bool thenSplit = false;    // split as a one-line if
    // The keyword as a whole word at the start of the line before its spaces are removed,
    // so names such as loops% or elsewhere$ are not block lines.
    bool beginsElse = false;
    bool beginsEndif = false;
    bool beginsLoop = false;
};

/// The block depths of one precompilation, with the joined-script lines that explain an
/// imbalance: the open blocks, and the first line that closed a block that was never opened.
struct BlockDepths {
    int ifDepth = 0;
    int whileDepth = 0;
    std::vector<std::size_t> openIfs;
    std::vector<std::size_t> openWhiles;
    std::size_t strayIf = SIZE_MAX;
    std::size_t strayWhile = SIZE_MAX;
};

/// Sets the flags read from the start of the line (beginsIf, beginsWhile).
void noteBlockStarts(const Text& s, BlockFlags& flags);
/// Sets the flags of the block keywords that end or divide a block (else, endif, loop).
void noteBlockEnds(const Text& s, BlockFlags& flags);
/// Splits a one-line if at its first " then " outside string literals into the if line, the
/// statement and the endif line; sets thenSplit.
void splitOneLineIf(Text& s, const BlockDepths& depths, BlockFlags& flags);

enum class ConditionCheck { ok, ifWithoutParentheses, whileWithoutParentheses };

/// Checks the condition's parentheses and numbers the line's if, else, endif, while or loop.
/// `line` is the joined-script index, kept for the balance report.
ConditionCheck numberBlocks(Text& s, const BlockFlags& flags, BlockDepths& depths,
                            std::size_t line);

/// Encloses the library calls and property references of `s` in numbered markers, carrying
/// the two counters. Fails (16-bit overflow) past `kMaxMarkerNumber`.
void markCallsAndProperties(Text& s, int& calls, int& properties);

}  // namespace tandrel
