// The input box's line editor: the typed text, grown by characters and cut by backspace.
#pragma once

#include <cstddef>

#include "tandrel/value.h"

namespace tandrel {

/// The longest answer an input box takes, in 16-bit characters: the engine's text positions
/// are 16-bit, so a longer answer could not be searched or cut by a script.
constexpr std::size_t kMaxInputLength = 32767;

/// A one-line text being typed. Characters outside the basic plane take two 16-bit units
/// and are added and removed whole.
class LineEditor {
public:
    /// Appends the character `c`; false (nothing added) when the text would grow past
    /// kMaxInputLength or `c` is a control character or not a character at all.
    bool insert(char32_t c);
    /// Removes the last character; false when the text is empty.
    bool backspace();
    void clear() { text_.clear(); }
    const Text& text() const { return text_; }

private:
    Text text_;
};

}  // namespace tandrel
