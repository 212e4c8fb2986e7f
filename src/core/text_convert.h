// Windows-1252 characters and bytes of script files, and file names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tandrel/value.h"

namespace tandrel {

/// The Windows-1252 byte of `c`, or -1 when the code page lacks it.
int cp1252Byte(char16_t c);
/// The character of Windows-1252 byte `byte` (0-255).
char16_t cp1252Char(unsigned char byte);

/// One character read from UTF-8 bytes, and how many bytes it took.
struct Utf8CodePoint {
    char32_t codePoint;
    std::size_t length;
};
/// The character whose UTF-8 sequence starts at `at` (< `utf8.size()`); empty when the bytes
/// there are no valid, shortest sequence of a character (surrogates and values past U+10FFFF
/// included).
std::optional<Utf8CodePoint> utf8CodePointAt(std::string_view utf8, std::size_t at);

/// A text naming a file, as a path (UTF-8 on Linux).
std::filesystem::path toPath(const Text& name);
/// A path as a text.
Text fromPath(const std::filesystem::path& path);

/// Literal helper: an ASCII or UTF-8 description to a text.
inline Text u16(std::string_view utf8) { return fromUtf8(utf8); }

}  // namespace tandrel
