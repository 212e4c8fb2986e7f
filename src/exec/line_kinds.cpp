// Recognition of the kinds of compiled script lines: assignments, steps, exits, block headers.
#include "exec/line_kinds.h"

#include <algorithm>

#include "core/text_ops.h"
#include "tandrel/failure.h"

namespace tandrel::exec {
namespace {

// Characters that continue a word: after "exit" they make it part of a longer name.
bool isWordCharacter(char16_t c) {
    // The type characters count too, so exit$ or exit% reads as a variable's name.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'%' || c == u'@';
}

// The 1-based position of `pattern` outside literals, 0 when absent.
std::size_t positionOutsideLiterals(std::u16string_view line, std::u16string_view pattern) {
    std::size_t index = findOutsideLiterals(line, pattern);
    // Counting from 1 leaves 0 free for "absent"; stepAction also combines these numbers bitwise,
    // so a 0-based result would change which characters it picks.
    return index == std::u16string_view::npos ? 0 : index + 1;
}

}  // namespace

std::optional<Assignment> splitAssignment(std::u16string_view line, std::u16string_view op) {
    std::size_t at = findOutsideLiterals(line, op);
    if (at == std::u16string_view::npos) return std::nullopt;
    // Only the first operator divides the line; later ones stay in the expression. Either side may
    // come out empty.
    return Assignment{trimSpaces(line.substr(0, at)), trimSpaces(line.substr(at + op.size()))};
}

std::optional<StepAction> stepAction(std::u16string_view line) {
    std::size_t decrementAt = positionOutsideLiterals(line, kDecrement);
    std::size_t incrementAt = positionOutsideLiterals(line, kIncrement);
    if (decrementAt == 0 && incrementAt == 0) return std::nullopt;
    if (incrementAt == 0) return StepAction::decrement;
    if (decrementAt == 0) return StepAction::increment;
    // Both occur: the positions are combined bitwise, as the line format has always done.
    std::size_t combined = decrementAt | incrementAt;
    // With "a%++b%--" the positions are 3 and 7, 3 | 7 is 7, and the characters at index 6 are
    // "--": a decrement. The result can pass the line's end, where substr would throw; the clamp
    // yields an empty text instead, hence storeUnchanged.
    std::u16string_view op = line.substr(std::min(combined - 1, line.size()), 2);
    if (op == kIncrement) return StepAction::increment;
    if (op == kDecrement) return StepAction::decrement;
    return StepAction::storeUnchanged;
}

Text stepVariable(std::u16string_view line) {
    // Cuts by length without looking for the operator; the size test keeps the unsigned
    // subtraction from wrapping on shorter lines.
    return Text(line.substr(0, line.size() < 2 ? 0 : line.size() - 2));
}

bool isExitLine(std::u16string_view line) {
    if (!startsWith(line, kExitKeyword)) return false;
    // The size test must come first, as a bare "exit" has no next character to index.
    return line.size() == kExitKeyword.size() || !isWordCharacter(line[kExitKeyword.size()]);
}

BlockHeader readBlockHeader(std::u16string_view line, std::u16string_view prefix) {
    std::size_t close = line.find(kBlockMarker.close);
    if (close == std::u16string_view::npos)
        throw Failure("Invalid block line '" + toUtf8(line) +
                      "': the block number has no closing marker");
    // Callers must have matched the prefix already, since its length is skipped unchecked. The
    // number text is neither trimmed nor parsed here.
    return BlockHeader{Text(line.substr(prefix.size(), close - prefix.size())),
                       trimSpaces(line.substr(close + 1))};
}

Text propertyName(std::u16string_view target) {
    std::size_t open = target.find(kPropertyMarker.close);
    // A missing first marker passes npos on, so the one test below covers both failures.
    std::size_t close =
        open == std::u16string_view::npos ? open : target.find(kPropertyMarker.open, open);
    if (close == std::u16string_view::npos)
        throw Failure("Invalid property reference '" + toUtf8(target) +
                      "': its markers are incomplete");
    // For "®1©Title®1©", open is 2 and close is 8, which gives the five characters of "Title".
    return Text(target.substr(open + 1, close - open - 1));
}

}  // namespace tandrel::exec
