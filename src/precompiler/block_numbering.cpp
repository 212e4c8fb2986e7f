// Block numbering and structure checks: one-line if statements, conditions, block numbers.
#include <string>

#include "core/compiled_format.h"
#include "core/word_characters.h"
#include "precompiler/steps.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

bool beginsWithWord(const Text& s, std::u16string_view word) {
    return s.starts_with(word) && (s.size() == word.size() || !isWordChar(s[word.size()]));
}

/// Whether `s` begins with `keyword` directly followed by `next` (a space or "(").
bool beginsWithKeyword(const Text& s, std::u16string_view keyword, char16_t next) {
    return s.starts_with(keyword) && s.size() > keyword.size() && s[keyword.size()] == next;
}

/// A block line of `keyword` numbered `number`, followed by the rest of `s` after the keyword.
Text numberedBlockLine(const Text& s, std::u16string_view keyword, int number) {
    return blockLine(keyword, number) + s.substr(keyword.size());
}

// Each if or while line raises a depth by one, and the line counter stops at 32767 lines,
// so a depth always fits its 16 bits.
int deeper(int depth) { return depth + 1; }

/// Closing a block: the depth goes down, and the place of a close without an open block is
/// kept for the balance report.
void close(int& depth, std::vector<std::size_t>& open, std::size_t& stray, std::size_t line) {
    --depth;
    if (!open.empty())
        open.pop_back();
    else if (stray == SIZE_MAX)
        stray = line;
}

void numberIfFamily(Text& s, const BlockFlags& flags, BlockDepths& d, std::size_t line) {
    if (beginsWithKeyword(s, kIfKeyword, u' ')) {
        d.ifDepth = deeper(d.ifDepth);
        d.openIfs.push_back(line);
        s = numberedBlockLine(s, kIfKeyword, d.ifDepth);
    } else if (flags.beginsElse && s.starts_with(kElseKeyword)) {
        s = blockLine(kElseKeyword, d.ifDepth);
    } else if (flags.beginsEndif && s.starts_with(kEndifKeyword)) {
        s = blockLine(kEndifKeyword, d.ifDepth);
        close(d.ifDepth, d.openIfs, d.strayIf, line);
    }
    // The endif of a one-line if was written by the split; its if raised the depth above.
    if (flags.thenSplit) close(d.ifDepth, d.openIfs, d.strayIf, line);
}

void numberWhileFamily(Text& s, const BlockFlags& flags, BlockDepths& d, std::size_t line) {
    if (beginsWithKeyword(s, kWhileKeyword, u' ')) {
        d.whileDepth = deeper(d.whileDepth);
        d.openWhiles.push_back(line);
        s = numberedBlockLine(s, kWhileKeyword, d.whileDepth);
    } else if (flags.beginsLoop && s.starts_with(kLoopKeyword)) {
        s = blockLine(kLoopKeyword, d.whileDepth);
        close(d.whileDepth, d.openWhiles, d.strayWhile, line);
    }
}

}  // namespace

void noteBlockStarts(const Text& s, BlockFlags& flags) {
    flags.beginsIf = beginsWithKeyword(s, kIfKeyword, u' ');
    flags.beginsWhile = beginsWithKeyword(s, kWhileKeyword, u' ');
}

void noteBlockEnds(const Text& s, BlockFlags& flags) {
    flags.beginsElse = beginsWithWord(s, kElseKeyword);
    flags.beginsEndif = beginsWithWord(s, kEndifKeyword);
    flags.beginsLoop = beginsWithWord(s, kLoopKeyword);
}

void splitOneLineIf(Text& s, const BlockDepths& depths, BlockFlags& flags) {
    constexpr std::u16string_view kThen = u" then ";
    std::size_t at = findOutsideLiterals(s, kThen);
    if (at == Text::npos) return;
    // The if depth is raised only when the if line is numbered; the endif written here
    // already carries that coming number.
    s = s.substr(0, at) + u"\r\n" + s.substr(at + kThen.size()) + u"\r\n" +
        blockLine(kEndifKeyword, depths.ifDepth + 1);
    flags.thenSplit = true;
}

ConditionCheck numberBlocks(MainT& engine, Text& s, const BlockFlags& flags, BlockDepths& depths,
                            std::size_t line) {
    if (flags.beginsIf && !beginsWithKeyword(s, kIfKeyword, u'('))
        return ConditionCheck::ifWithoutParentheses;
    if (flags.beginsWhile && !beginsWithKeyword(s, kWhileKeyword, u'('))
        return ConditionCheck::whileWithoutParentheses;
    Text ifKeyword(kIfKeyword), whileKeyword(kWhileKeyword);
    s = engine.Replace3(s, whileKeyword, whileKeyword + u' ').textForm();
    s = engine.Replace3(s, ifKeyword, ifKeyword + u' ').textForm();
    numberIfFamily(s, flags, depths, line);
    numberWhileFamily(s, flags, depths, line);
    return ConditionCheck::ok;
}

}  // namespace tandrel
