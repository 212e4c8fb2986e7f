// The editor's text of a document, changed in place by the editor's edits.
#include "lsp_document.h"

namespace tandrel::cli {
namespace {

/// The bytes of the UTF-8 sequence that `lead` begins, as the engine's reading counts them
/// (1 for a byte that begins none).
std::size_t sequenceLength(unsigned char lead) {
    // The high bits choose the length: 110 begins two bytes, 1110 three, 11110 four. A stray
    // continuation byte such as 0x80 counts as one, so the loops below move forward on broken text
    // too.
    return lead < 0x80         ? 1
           : (lead >> 5) == 6  ? 2
           : (lead >> 4) == 14 ? 3
           : (lead >> 3) == 30 ? 4
                               : 1;
}

}  // namespace

int utf16Length(std::string_view utf8) {
    int units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = sequenceLength(static_cast<unsigned char>(utf8[i]));
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

std::size_t byteOffsetOf(std::string_view line, int character) {
    std::size_t i = 0;
    int units = 0;
    while (i < line.size()) {
        std::size_t length = sequenceLength(static_cast<unsigned char>(line[i]));
        int width = length == 4 ? 2 : 1;
        // A pair of units that would straddle `character` is left out whole: with a four-byte
        // character first and `character` 1, 0 + 2 > 1 stops at byte 0.
        if (units + width > character) break;
        units += width;
        i += length;
    }
    // A sequence cut off at the line's end carries `i` past it.
    return std::min(i, line.size());
}

std::size_t byteOffsetOfCharacter(std::string_view line, int index) {
    std::size_t i = 0;
    for (int n = 0; n < index && i < line.size(); ++n)
        i += sequenceLength(static_cast<unsigned char>(line[i]));
    return std::min(i, line.size());
}

void EditorDocument::replace(std::string text) {
    text_ = std::move(text);
    lineStarts_.assign(1, 0);
    for (std::size_t i = 0; i < text_.size(); ++i) {
        // Stepping onto the LF makes CR LF one line end: "a", CR, LF, "b" gives the starts 0 and
        // 3.
        if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
        if (text_[i] == '\n' || text_[i] == '\r') lineStarts_.push_back(i + 1);
    }
}

std::string_view EditorDocument::line(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= lineStarts_.size()) return {};
    std::size_t start = lineStarts_[line];
    std::size_t end = static_cast<std::size_t>(line) + 1 < lineStarts_.size()
                          ? lineStarts_[line + 1]
                          : text_.size();
    // The view points into `text_`, so it is good until the next `replace` or `change`.
    std::string_view text(text_.data() + start, end - start);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> EditorDocument::lines() const {
    std::vector<std::string_view> all;
    all.reserve(lineStarts_.size());
    for (std::size_t i = 0; i < lineStarts_.size(); ++i) all.push_back(line(static_cast<int>(i)));
    return all;
}

std::size_t EditorDocument::offsetOf(TextPosition position) const {
    if (position.line < 0) return 0;
    if (static_cast<std::size_t>(position.line) >= lineStarts_.size()) return text_.size();
    std::string_view text = line(position.line);
    // The line comes without its end, so a position past it stops before the CR LF.
    return lineStarts_[position.line] + byteOffsetOf(text, std::max(position.character, 0));
}

bool EditorDocument::change(TextPosition start, TextPosition end, std::string_view text) {
    std::size_t from = offsetOf(start);
    std::size_t to = offsetOf(end);
    if (to < from) return false;
    std::string changed = text_.substr(0, from);
    changed.append(text);
    changed.append(text_, to, std::string::npos);
    // Both offsets belong to the old text; `replace` finds the line starts anew.
    replace(std::move(changed));
    return true;
}

}  // namespace tandrel::cli
