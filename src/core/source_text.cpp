// Reading a source script's bytes: the encoding, line feeds and an interpreter first line.
#include "tandrel/source_text.h"

#include <cstdio>

#include "core/text_convert.h"

namespace tandrel {
namespace {

// Turns a script's raw bytes into UTF-16 text limited to the characters of Windows-1252.
// `decodeSource` first settles the encoding, then decodes, then drops an interpreter line and
// completes line ends, each of these two only if the reading asks for it. A problem in UTF-8 input
// ends the work early, and the result then carries its place and message in place of a text.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::u16string_view kInterpreterLineStart = u"#!";

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::optional<Utf8CodePoint> next = utf8CodePointAt(bytes, i);
        if (!next) return false;
        i += next->length;
    }
    return true;
}

bool hasByteAbove127(std::string_view bytes) {
    for (char b : bytes)
        if (static_cast<unsigned char>(b) > 127) return true;
    return false;
}

bool readsAsUtf8(std::string_view bytes, SourceEncoding encoding) {
    switch (encoding) {
        case SourceEncoding::windows1252: return false;
        case SourceEncoding::utf8: return true;
        case SourceEncoding::detect:
            // Bytes that are all 127 or below, with no mark, go the Windows-1252 way, so
            // `fromUtf8` is not set for them. One malformed sequence in an unmarked source sends
            // the whole of it that way too.
            return bytes.starts_with(kUtf8ByteOrderMark) ||
                   (hasByteAbove127(bytes) && isValidUtf8(bytes));
    }
    return false;
}

std::string hexCode(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

/// UTF-8 bytes as a text of Windows-1252 characters, or the first place where that fails.
DecodedSource decodeUtf8(std::string_view bytes) {
    DecodedSource decoded;
    decoded.fromUtf8 = true;
    if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
    int line = 1;
    int column = 1;
    for (std::size_t i = 0; i < bytes.size(); ++column) {
        std::optional<Utf8CodePoint> next = utf8CodePointAt(bytes, i);
        if (!next) {
            auto byte = static_cast<unsigned char>(bytes[i]);
            decoded.problem = SourceProblem{
                line, column,
                "the byte 0x" + hexCode(byte, 2) + " is not part of a UTF-8 character"};
            break;
        }
        char32_t c = next->codePoint;
        // The range test must come first: the cast keeps only 16 bits, so U+10041 would pass as
        // U+0041, "A".
        if (c > 0xFFFF || cp1252Byte(static_cast<char16_t>(c)) < 0) {
            std::string character(bytes.substr(i, next->length));
            decoded.problem = SourceProblem{
                line, column,
                "the character '" + character + "' (U+" + hexCode(static_cast<unsigned>(c), 4) +
                    ") has no place in Windows-1252, the code page of scripts"};
            break;
        }
        decoded.text += static_cast<char16_t>(c);
        i += next->length;
        if (c == U'\n') {
            ++line;
            // The loop's `++column` still runs after this, which makes the next character column
            // 1.
            column = 0;
        }
    }
    // The text decoded before the problem is dropped, so no caller gets half a script.
    if (decoded.problem) decoded.text.clear();
    return decoded;
}

/// `text` with a carriage return put before every line feed that has none; `count` is how
/// many there were.
Text withCrLfLineEnds(const Text& text, std::size_t& count) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "a\nb\r\n" becomes "a\r\nb\r\n" and adds 1 to `count`.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) {
            out += u'\r';
            ++count;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

DecodedSource decodeSource(std::string_view bytes, const SourceReading& reading) {
    DecodedSource decoded;
    if (readsAsUtf8(bytes, reading.encoding)) {
        decoded = decodeUtf8(bytes);
        if (decoded.problem) return decoded;
    } else {
        decoded.text = decodeCp1252(bytes);
    }
    // The interpreter line goes up to its line end, which stays: the next line is still line 2.
    if (reading.skipInterpreterLine && decoded.text.starts_with(kInterpreterLineStart)) {
        // Without any line end `find_first_of` gives npos, and the whole text is erased.
        decoded.text.erase(0, decoded.text.find_first_of(u"\r\n"));
        decoded.interpreterLineSkipped = true;
    }
    if (reading.lineFeeds) decoded.text = withCrLfLineEnds(decoded.text, decoded.lineFeedLines);
    return decoded;
}

}  // namespace tandrel
