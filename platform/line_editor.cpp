// The input box's line editor.
#include "platform/line_editor.h"

namespace tandrel {
namespace {

// Edits a UTF-16 text one code point at a time: a surrogate pair enters and leaves as a unit, and
// the length limit counts 16-bit units, not characters.
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

bool LineEditor::insert(char32_t c) {
    if (isControl(c) || isSurrogate(c) || c > kLastCodePoint) return false;
    std::size_t units = c > 0xFFFF ? 2 : 1;
    if (text_.size() + units > kMaxInputLength) return false;
    if (units == 1) {
        text_.push_back(static_cast<char16_t>(c));
    } else {
        // For U+1F600, v is 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits 0x200
        // give 0xDE00.
        char32_t v = c - 0x10000;
        text_.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        text_.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
    return true;
}

bool LineEditor::backspace() {
    if (text_.empty()) return false;
    char16_t last = text_.back();
    text_.pop_back();
    bool lowHalf = last >= 0xDC00 && last <= 0xDFFF;
    if (lowHalf && !text_.empty() && text_.back() >= 0xD800 && text_.back() <= 0xDBFF)
        text_.pop_back();
    return true;
}

}  // namespace tandrel
