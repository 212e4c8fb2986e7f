// A document open in the editor: its text as the editor holds it, its changes, and positions
// in UTF-16 code units as the language server protocol counts them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::cli {

/// A position of the protocol: a 0-based line and a 0-based UTF-16 offset in it.
struct TextPosition {
    int line = 0;
    int character = 0;
};

/// The number of UTF-16 code units of the UTF-8 text `utf8` (a code point above U+FFFF
/// counts two; a byte that starts no valid sequence counts one, as it is read as U+FFFD).
int utf16Length(std::string_view utf8);

/// The text of one document, kept as the editor sends it (UTF-8), with its lines.
class EditorDocument {
public:
    explicit EditorDocument(std::string text = {}) { replace(std::move(text)); }

    /// Makes `text` the whole text.
    void replace(std::string text);
    /// Replaces the text from `start` to `end` by `text`; false, changing nothing, when
    /// `end` comes before `start`. A position past the end of its line means the line's
    /// end, one past the last line the text's end.
    bool change(TextPosition start, TextPosition end, std::string_view text);

    const std::string& text() const { return text_; }
    /// The lines, without their line ends (CR LF, LF or CR each end a line).
    std::vector<std::string_view> lines() const;
    std::size_t lineCount() const { return lineStarts_.size(); }
    /// Line `line` without its line end; empty past the last line.
    std::string_view line(int line) const;

private:
    std::size_t offsetOf(TextPosition position) const;

    std::string text_;
    /// The byte offset of each line's start.
    std::vector<std::size_t> lineStarts_;
};

/// The byte offset in the UTF-8 `line` of its character (code point) `index`, counted from 0
/// (its length when past its end).
std::size_t byteOffsetOfCharacter(std::string_view line, int index);

/// The byte offset in the UTF-8 `line` of the UTF-16 offset `character` (its length when
/// past its end; the start of a code point when inside one).
std::size_t byteOffsetOf(std::string_view line, int character);

}  // namespace tandrel::cli
