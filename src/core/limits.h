// The engine's limits, each with its reason: the 16-bit ones of the language (positions,
// counts and numbers are 16-bit signed integers) and the bounds on what a script or a host can
// make the engine hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandrel {

/// Positions, counts, block and marker numbers are 16-bit signed integers, so 32767 is the
/// largest position and count; a text or list that needs a larger one is a run-time failure.
constexpr int kMaxPosition = 32767;
/// A list's positions run from 0 to kMaxPosition, so it holds at most this many elements.
constexpr std::size_t kMaxListElements = static_cast<std::size_t>(kMaxPosition) + 1;

/// Positions in a store are 16-bit: once it holds this many entries besides the placeholder,
/// every store and lookup is a run-time failure (16-bit overflow).
constexpr std::size_t kMaxStoreEntries = kMaxPosition;

/// Marker numbers are 16-bit counters, so the largest is the largest position.
constexpr int kMaxMarkerNumber = kMaxPosition;

/// The joined script is a list, whose positions are 16-bit: it has at most this many lines,
/// its opening empty line at position 0 and the last at 32,767 (so a source of 32,767 lines
/// without a final line break, or of 32,766 with one, which adds an empty last line). Joining
/// stops as soon as it passes them, so that includes cannot make it grow without bound; the
/// precompiler's line counter, which counts the opening line too, stops there as well.
constexpr std::size_t kMaxJoinedLines = kMaxListElements;
/// No line longer than 32,767 characters compiles (outside block comments), so 32,767 lines
/// of 512 characters on average are far more than any script needs; the bound keeps an
/// include that repeats a long line from filling the memory.
constexpr std::size_t kMaxJoinedCharacters = std::size_t{16} * 1024 * 1024;

/// Blocks run as nested levels on the C++ stack, each level taking a few frames (and a
/// condition evaluated at the deepest level needs room of its own). This many levels need
/// about 1 MiB in sanitizer builds, whose frames are the largest: well inside
/// kScriptStackBytes, the stack scripts are run with.
constexpr int kMaxBlockDepth = 1000;

/// Library call readings kept at most; more distinct call texts start the memory afresh. A
/// script has far fewer distinct calls, while a host sending ever new call texts stays bounded.
constexpr std::size_t kMaxCallReadings = 4096;
/// Characters of call texts kept at most (their arguments take no more again): long call
/// texts from a host hold the memory to about a megabyte as well.
constexpr std::size_t kMaxCallReadingCharacters = std::size_t{1} << 18;
/// Lines whose library calls are prepared, kept at most, and the characters of those lines:
/// the same reasons and bounds as for the call readings.
constexpr std::size_t kMaxPreparedLines = 4096;
constexpr std::size_t kMaxPreparedLineCharacters = std::size_t{1} << 18;

/// `size` as a 16-bit position; a run-time failure (16-bit overflow) above `kMaxPosition`.
int16_t position16(std::size_t size, const char* what);

/// Fails (16-bit overflow) when a text of `length` characters cannot be walked with 16-bit
/// positions: 32767 characters or more.
void requireShortText(std::size_t length, const char* what);

}  // namespace tandrel
