// Value types shared by the engine and its hosts: texts, values, named values and lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

/// A text is a sequence of 16-bit characters, as scripts and hosts see it.
using Text = std::u16string;

/// A dynamically typed value: empty, a text or a number. Booleans are the numbers -1 and 0.
class Value {
public:
    enum class Kind { empty, text, number };

    /// The empty value.
    Value() = default;
    /// A value holding the text `text`.
    Value(Text text);
    /// A value holding the text `text` (convenience for literals).
    Value(const char16_t* text);
    /// A value holding the number `number`.
    static Value number(double number);

    Kind kind() const { return kind_; }
    bool isEmpty() const { return kind_ == Kind::empty; }
    bool isText() const { return kind_ == Kind::text; }
    bool isNumber() const { return kind_ == Kind::number; }
    /// The number held; 0 unless the value is a number.
    double numberValue() const { return number_; }

    /// The text form: the empty text for the empty value, the text unchanged, and a number as
    /// decimal digits ("-1", "12"; a fraction in the engine's number form, with "." and at
    /// most 15 significant digits and no leading zero, ".5").
    Text textForm() const&;
    /// The same text form, taken from a value that is no longer needed (no copy of a text).
    Text textForm() &&;
    /// The text held, without a copy: the text form of a text, empty for any other value.
    std::u16string_view heldText() const { return text_; }

    bool operator==(const Value& other) const;

private:
    Kind kind_ = Kind::empty;
    Text text_;
    double number_ = 0;
};

/// A name with its value: the element of the variable and property stores.
struct NamedValue {
    Text name;
    Value value;
};

/// A growable 0-based list of texts. A list may have no elements at all (never filled).
using LineList = std::vector<Text>;

/// The ordered argument collection that `get_args` fills. Argument k of the 1-based
/// collection is element k - 1 of the vector.
using ArgList = std::vector<Text>;

/// Converts UTF-8 bytes (command line, JSON, terminal) to a text. Invalid sequences become U+FFFD.
Text fromUtf8(std::string_view utf8);
/// Converts a text to UTF-8. Unpaired surrogates become U+FFFD.
std::string toUtf8(std::u16string_view text);

/// Decodes Windows-1252 bytes, the encoding of script files, one character per byte (the five
/// unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control characters of the
/// same code).
Text decodeCp1252(std::string_view bytes);
/// Encodes a text as Windows-1252, for writing a script file; a character the code page
/// lacks becomes "?".
std::string encodeCp1252(std::u16string_view text);

}  // namespace tandrel
