// Windows-1252 and UTF-8 conversions, file name conversions.
#include "core/text_convert.h"

#include <array>

namespace tandrel {
namespace {

// Characters of bytes 0x80-0x9F, eight bytes a row; the unassigned bytes keep their own code.
// clang-format off
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// clang-format on

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch: 0x20AC >> 12 is 2, giving lead byte 0xE2, and the two groups
        // of six bits below it give 0x82 and 0xAC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(Text& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // The subtraction leaves at most 20 bits, ten for each half of a surrogate pair. U+1F600
        // becomes 0xF600, whose upper part 0x3D gives 0xD83D and whose lower part 0x200 gives
        // 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

}  // namespace

char16_t cp1252Char(unsigned char byte) {
    // The range test also keeps the index within the table's 32 entries. Outside 0x80-0x9F a byte
    // and its character have the same number.
    if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
    return static_cast<char16_t>(byte);
}

int cp1252Byte(char16_t c) {
    // U+0080 to U+009F must go through the table, because most of those bytes stand for other
    // characters: U+0081 is found there and gives 0x81, while U+0080 is not and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<int>(0x80 + i);
    return -1;
}

Text decodeCp1252(std::string_view bytes) {
    Text out;
    out.reserve(bytes.size());
    for (char b : bytes) out += cp1252Char(static_cast<unsigned char>(b));
    return out;
}

std::string encodeCp1252(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        int byte = cp1252Byte(c);
        out += static_cast<char>(byte < 0 ? '?' : byte);
    }
    return out;
}

std::optional<Utf8CodePoint> utf8CodePointAt(std::string_view utf8, std::size_t at) {
    auto b = static_cast<unsigned char>(utf8[at]);
    // The top bits of the lead byte tell how many continuation bytes follow: 0xE2 >> 4 is 14, so
    // two. A stray continuation byte (0x80-0xBF) or a byte from 0xF8 up matches no pattern and
    // gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) return std::nullopt;
    // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        std::size_t next = at + static_cast<std::size_t>(k);
        if (next >= utf8.size()) return std::nullopt;
        auto c = static_cast<unsigned char>(utf8[next]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by the number of continuation bytes, this is the smallest value that needs that
    // length. The bytes C0 80 decode to 0, which is below 0x80, so they are refused as an overlong
    // form.
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return Utf8CodePoint{cp, static_cast<std::size_t>(extra) + 1};
}

Text fromUtf8(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::optional<Utf8CodePoint> next = utf8CodePointAt(utf8, i);
        if (!next) {
            // Only one byte is given up, so decoding can pick up again at the very next one. A
            // text that ends in the cut sequence E2 82 therefore yields two U+FFFD.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        appendUtf16(out, next->codePoint);
        i += next->length;
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The inverse of `appendUtf16`: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra step of `i` then keeps the low half from being read again as a
            // lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner is no character, and `utf8CodePointAt` would refuse
            // its three-byte form on the way back.
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::filesystem::path toPath(const Text& name) { return std::filesystem::path(toUtf8(name)); }

// Bytes of a file name that are not valid UTF-8 come back as U+FFFD, so such a text no longer
// leads to the same file through `toPath`.
Text fromPath(const std::filesystem::path& path) { return fromUtf8(path.string()); }

}  // namespace tandrel
