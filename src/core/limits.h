// The 16-bit limits of the language: positions, counts and numbers are 16-bit signed integers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tandrel {

/// Positions, counts, block and marker numbers are 16-bit signed integers, so 32767 is the
/// largest position and count; a text or list that needs a larger one is a run-time failure.
constexpr int kMaxPosition = 32767;
/// A list's positions run from 0 to kMaxPosition, so it holds at most this many elements.
constexpr std::size_t kMaxListElements = static_cast<std::size_t>(kMaxPosition) + 1;

/// `size` as a 16-bit position; a run-time failure (16-bit overflow) above `kMaxPosition`.
int16_t position16(std::size_t size, const char* what);

/// Fails (16-bit overflow) when a text of `length` characters cannot be walked with 16-bit
/// positions: 32767 characters or more.
void requireShortText(std::size_t length, const char* what);

}  // namespace tandrel
