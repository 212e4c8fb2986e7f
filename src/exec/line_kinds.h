// Recognition of the kinds of compiled script lines: what each of the executor's tests sees.
#pragma once

#include <optional>
#include <string_view>

#include "core/compiled_format.h"
#include "tandrel/value.h"

namespace tandrel::exec {

/// Block keywords as they open a compiled line: the letters and the opening block marker.
inline const Text kIfPrefix = Text(kIfKeyword) + kBlockMarker.open;
inline const Text kWhilePrefix = Text(kWhileKeyword) + kBlockMarker.open;

/// The two sides of an assignment line.
struct Assignment {
    Text target;
    Text expression;
};

/// Splits `line` at the first `op` outside literals into the trimmed target and expression;
/// empty when `op` occurs only inside literals or not at all.
std::optional<Assignment> splitAssignment(std::u16string_view line, std::u16string_view op);

/// What a step line does with its variable.
enum class StepAction { increment, decrement, storeUnchanged };

/// The step a line asks for, judged by the "++" and "--" outside its literals; empty when
/// neither occurs. When both occur the two positions are combined by bitwise or and the two
/// characters there decide; anything but "++" or "--" stores the variable back unchanged.
std::optional<StepAction> stepAction(std::u16string_view line);

/// The variable of a step line: the line without its last two characters.
Text stepVariable(std::u16string_view line);

/// Whether the line is an exit line: "exit" alone, or followed by a character that cannot
/// continue a word (so a variable named like exitCount% is no exit).
bool isExitLine(std::u16string_view line);

/// The block number text and the condition of an if or while line that begins with `prefix`.
struct BlockHeader {
    Text numberText;
    Text condition;
};

/// Reads the header of a block line that begins with `prefix`: the number text up to the
/// first closing block marker and the trimmed condition after it. Fails when the line has no
/// closing block marker.
BlockHeader readBlockHeader(std::u16string_view line, std::u16string_view prefix);

/// Whether `line` begins with `prefix`.
inline bool startsWith(std::u16string_view line, std::u16string_view prefix) {
    return line.substr(0, prefix.size()) == prefix;
}

/// The property name of a target that begins with the property marker: the text between its
/// first "©" and the next "®". Fails when either marker is missing.
Text propertyName(std::u16string_view target);

}  // namespace tandrel::exec
