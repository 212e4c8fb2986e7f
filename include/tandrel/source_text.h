// How source scripts are read: the letter of script files, or the text Linux editors save.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tandrel/value.h"

namespace tandrel {

/// The encoding a source script's bytes are read in.
enum class SourceEncoding {
    windows1252,  ///< one character per byte, the encoding of script files
    utf8,         ///< UTF-8 (a leading byte order mark is dropped), converted to Windows-1252
    /// UTF-8 when the bytes begin with a UTF-8 byte order mark, or when they are valid UTF-8
    /// and hold at least one byte above 127; Windows-1252 otherwise. Plain ASCII reads the same
    /// either way, and Windows-1252 text almost never forms valid UTF-8 (an accented letter
    /// would have to be followed by one of the symbols of 0x80-0xBF, as in "Ã©").
    detect,
};

/// How an engine reads source scripts and their include files. The default is the letter of
/// script files: Windows-1252, lines ended by CR LF, every line a line of the script. A tool
/// that reads what Linux editors save turns the rest on.
struct SourceReading {
    SourceEncoding encoding = SourceEncoding::windows1252;
    /// Whether a line feed without a carriage return before it ends a line too.
    bool lineFeeds = false;
    /// Whether a first line that begins with "#!" (an interpreter line) reads as an empty line,
    /// so that the lines after it keep their numbers.
    bool skipInterpreterLine = false;
};

/// The reading that tools use for files saved by any editor: the encoding detected, line
/// feeds and interpreter lines taken.
constexpr SourceReading kEditorSourceReading{SourceEncoding::detect, true, true};

/// Where and why a source's bytes cannot be read: a byte that is not UTF-8, or a character
/// that Windows-1252 cannot hold. Lines are counted at line feeds, columns in characters, both
/// from 1.
struct SourceProblem {
    int line = 0;
    int column = 0;
    std::string description;  // UTF-8
};

/// A source's bytes as text, and what reading converted.
struct DecodedSource {
    /// The text, every line ended by CR LF where the reading takes a line feed as a line end.
    Text text;
    /// Whether the bytes were read as UTF-8 (and converted to Windows-1252).
    bool fromUtf8 = false;
    /// How many lines ended with a line feed alone.
    std::size_t lineFeedLines = 0;
    /// Whether a "#!" first line was skipped.
    bool interpreterLineSkipped = false;
    /// Why the bytes cannot be read; `text` is then empty.
    std::optional<SourceProblem> problem;
};

/// Reads a source script's bytes as `reading` says. With the default reading the text is
/// exactly what the engine has always read (every byte one Windows-1252 character). Cannot
/// fail: a problem is given in the result.
DecodedSource decodeSource(std::string_view bytes, const SourceReading& reading);

}  // namespace tandrel
