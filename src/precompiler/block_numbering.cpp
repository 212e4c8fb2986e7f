// Block numbering and structure checks: one-line if statements, conditions, block numbers.
#include <string>

#include "engine/text_convert.h"
#include "precompiler/literal_text.h"
#include "precompiler/steps.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

Text decimal(int n) { return u16(std::to_string(n)); }

Text blockLine(const char16_t* keyword, int number) {
    Text line = keyword;
    line += u'‹';
    line += decimal(number);
    line += u'›';
    return line;
}

bool beginsWithWord(const Text& s, std::u16string_view word) {
    return s.starts_with(word) && (s.size() == word.size() || !isWordChar(s[word.size()]));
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
    if (s.starts_with(u"if ")) {
        d.ifDepth = deeper(d.ifDepth);
        d.openIfs.push_back(line);
        s = blockLine(u"if", d.ifDepth) + s.substr(2);
    } else if (flags.beginsElse && s.starts_with(u"else")) {
        s = blockLine(u"else", d.ifDepth);
    } else if (flags.beginsEndif && s.starts_with(u"endif")) {
        s = blockLine(u"endif", d.ifDepth);
        close(d.ifDepth, d.openIfs, d.strayIf, line);
    }
    // The endif of a one-line if was written by the split; its if raised the depth above.
    if (flags.thenSplit) close(d.ifDepth, d.openIfs, d.strayIf, line);
}

void numberWhileFamily(Text& s, const BlockFlags& flags, BlockDepths& d, std::size_t line) {
    if (s.starts_with(u"while ")) {
        d.whileDepth = deeper(d.whileDepth);
        d.openWhiles.push_back(line);
        s = blockLine(u"while", d.whileDepth) + s.substr(5);
    } else if (flags.beginsLoop && s.starts_with(u"loop")) {
        s = blockLine(u"loop", d.whileDepth);
        close(d.whileDepth, d.openWhiles, d.strayWhile, line);
    }
}

}  // namespace

void noteBlockStarts(const Text& s, BlockFlags& flags) {
    flags.beginsIf = s.starts_with(u"if ");
    flags.beginsWhile = s.starts_with(u"while ");
}

void noteBlockEnds(const Text& s, BlockFlags& flags) {
    flags.beginsElse = beginsWithWord(s, u"else");
    flags.beginsEndif = beginsWithWord(s, u"endif");
    flags.beginsLoop = beginsWithWord(s, u"loop");
}

void splitOneLineIf(Text& s, const BlockDepths& depths, BlockFlags& flags) {
    constexpr std::u16string_view kThen = u" then ";
    std::size_t at = findOutsideLiterals(s, Text(kThen));
    if (at == Text::npos) return;
    // The if depth is raised only when the if line is numbered; the endif written here
    // already carries that coming number.
    s = s.substr(0, at) + u"\r\n" + s.substr(at + kThen.size()) + u"\r\n" +
        blockLine(u"endif", depths.ifDepth + 1);
    flags.thenSplit = true;
}

ConditionCheck numberBlocks(MainT& engine, Text& s, const BlockFlags& flags, BlockDepths& depths,
                            std::size_t line) {
    if (flags.beginsIf && !s.starts_with(u"if(")) return ConditionCheck::ifWithoutParentheses;
    if (flags.beginsWhile && !s.starts_with(u"while("))
        return ConditionCheck::whileWithoutParentheses;
    s = engine.Replace3(s, u"while", u"while ").textForm();
    s = engine.Replace3(s, u"if", u"if ").textForm();
    numberIfFamily(s, flags, depths, line);
    numberWhileFamily(s, flags, depths, line);
    return ConditionCheck::ok;
}

}  // namespace tandrel
