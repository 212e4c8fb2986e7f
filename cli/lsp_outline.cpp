// Reading a document's names, blocks and include names from its lines, as the precompiler
// recognises them: a declaration, constant or alias line by how its trimmed text begins or
// what it holds, blocks by their first word, block comments from "<!--" to the next "-->".
#include "lsp_outline.h"

#include <algorithm>

namespace tandrel::cli {
namespace {

/// The word characters of the precompiler's whole-word replacement, type characters included.
bool isWordByte(char c) {
    // With the type characters counted in, "a$" is one word, and a search for "a" does not stop
    // inside it.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '%' || c == '$';
}

bool isTypeCharacter(char c) { return c == '$' || c == '%' || c == '@'; }

std::string_view trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

/// The line's working text as the precompiler forms it first: trimmed, without tabs.
std::string workingText(std::string_view line) {
    // Dropping inner tabs shifts the bytes, so this text serves to recognise a line, while ranges
    // are measured on the raw line.
    std::string s(trimmed(line));
    s.erase(std::remove(s.begin(), s.end(), '\t'), s.end());
    return s;
}

/// The first `needle` of `line` at or after byte `from` outside string literals.
std::size_t findOutsideLiterals(std::string_view line, std::string_view needle) {
    bool inLiteral = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A quote flips the state, so an unclosed literal hides the rest of the line from the
        // search.
        if (line[i] == '"') inLiteral = !inLiteral;
        if (!inLiteral && line.substr(i, needle.size()) == needle) return i;
    }
    return std::string_view::npos;
}

/// Whether `s` begins with the block word `word` in English or its Portuguese spelling,
/// followed by what must come after it (a space, or the end for else/endif/loop).
bool beginsWith(const std::string& s, std::initializer_list<std::string_view> words,
                bool spaceAfter) {
    for (std::string_view word : words) {
        if (!s.starts_with(word)) continue;
        if (spaceAfter ? s.size() > word.size() && s[word.size()] == ' '
                       : s.size() == word.size() || !isWordByte(s[word.size()]))
            return true;
    }
    return false;
}

LineRange rangeOf(std::string_view line, int lineIndex, std::size_t byte, std::size_t length) {
    // Bytes become UTF-16 units by measuring the text before them: after "é", two bytes long, the
    // start is 1.
    int start = utf16Length(line.substr(0, byte));
    return {lineIndex, start, start + utf16Length(line.substr(byte, length))};
}

/// The comma-separated elements after `keyword` on `line`, each trimmed, with the byte offset
/// of each in the line.
std::vector<std::pair<std::string_view, std::size_t>> listAfter(std::string_view line,
                                                                std::string_view keyword) {
    std::vector<std::pair<std::string_view, std::size_t>> elements;
    std::size_t at = line.find(keyword);
    // The working text can match where the raw line does not, as with a tab inside the keyword;
    // the list is then empty.
    if (at == std::string_view::npos) return elements;
    std::size_t start = at + keyword.size();
    while (start <= line.size()) {
        std::size_t comma = line.find(',', start);
        std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        std::string_view element = line.substr(start, end - start);
        std::size_t first = element.find_first_not_of(" \t");
        // Blank elements are dropped. In "declare a$, b%" the list starts at byte 8, the comma is
        // at 10, and " b%" has its first character at 11 + 1 = 12.
        if (first != std::string_view::npos) elements.push_back({trimmed(element), start + first});
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return elements;
}

// Reads the lines once from top to bottom. An open block comment and the two stacks of open blocks
// carry over from line to line; the names, blocks and includes gather in `outline_`. One reader
// serves for one `read`, which moves the outline out.
class OutlineReader {
public:
    explicit OutlineReader(const std::vector<std::string_view>& lines) : lines_(lines) {
        outline_.commentedOut.assign(lines.size(), false);
    }

    DocumentOutline read() {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            int index = static_cast<int>(i);
            // The flag starts on the line after the one that opens the comment, so code before
            // "<!--" still counts. The closing line is flagged whole.
            if (commentStart_) {
                outline_.commentedOut[i] = true;
                if (lines_[i].find("-->") != std::string_view::npos) closeComment(index);
                continue;
            }
            readLine(lines_[i], index);
        }
        // A comment left open runs to the last line. There is one, since some line opened the
        // comment.
        if (commentStart_) closeComment(static_cast<int>(lines_.size()) - 1);
        return std::move(outline_);
    }

private:
    void readLine(std::string_view line, int index) {
        std::string s = workingText(line);
        if (s.empty()) return;
        // The order of these tests decides what a line is. Declarations, constants and aliases
        // return at once and so open neither a comment nor a block; an include line goes on to
        // both tests.
        if (s.starts_with("declare ")) return declaration(line, index);
        if (s.starts_with("constant ")) return constants(line, index);
        if (s.find(" >> ") != std::string::npos) return alias(line, index);
        if (s.starts_with("#include ")) includes(line, index);
        if (findOutsideLiterals(s, "<!--") != std::string::npos) commentStart_ = index;
        std::size_t comment = s.find("//");
        if (comment != std::string::npos) s.resize(comment);
        block(s, index);
    }

    void declaration(std::string_view line, int index) {
        for (auto [element, at] : listAfter(line, "declare ")) {
            // An element needs a name and a type character: "total%" gives the name "total" and
            // the meaning "total%", and its range covers the five characters of "total".
            if (element.size() < 2 || !isTypeCharacter(element.back())) continue;
            std::string_view base = element.substr(0, element.size() - 1);
            outline_.names.push_back({ScriptName::declared, std::string(base), std::string(element),
                                      rangeOf(line, index, at, base.size()), 0});
        }
    }

    void constants(std::string_view line, int index) {
        for (auto [element, at] : listAfter(line, "constant ")) {
            std::size_t equals = element.find('=');
            // The comma has already split the list, so "constant A=1,5" gives A the value "1", and
            // "5", having no "=", is skipped.
            if (equals == std::string_view::npos || equals == 0) continue;
            // Neither side is trimmed further: "A = 1" names "A " with the value " 1".
            outline_.names.push_back({ScriptName::constant, std::string(element.substr(0, equals)),
                                      std::string(element.substr(equals + 1)),
                                      rangeOf(line, index, at, equals), 0});
        }
    }

    void alias(std::string_view line, int index) {
        std::size_t arrow = line.find(" >> ");
        std::string_view item = trimmed(line.substr(0, arrow));
        std::string_view kind = trimmed(line.substr(arrow + 4));
        if (item.empty()) return;
        // Windows are numbered from 1 in the order of their lines. An alias of another kind gets 0
        // and uses up no number.
        int window = kind == "Form" ? ++windows_ : 0;
        std::size_t at = line.find(item);
        outline_.names.push_back({ScriptName::alias, std::string(item), std::string(kind),
                                  rangeOf(line, index, at, item.size()), window});
    }

    void includes(std::string_view line, int index) {
        for (auto [element, at] : listAfter(line, "#include ")) {
            std::string_view name = element;
            std::size_t offset = at;
            // The range must cover the bare name, so it moves past the quote: in #include "a" the
            // element is at byte 9 and the name at 10. The size test keeps a lone quote from
            // counting as both.
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
                ++offset;
            }
            if (!name.empty())
                outline_.includes.push_back(
                    {std::string(name), rangeOf(line, index, offset, name.size())});
        }
    }

    void block(const std::string& s, int index) {
        if (beginsWith(s, {"if", "se"}, true)) {
            // " then " with more text after it is an if that ends on its own line. The text is
            // trimmed, so a "then" at the very end has no space after it and opens a block.
            if (s.find(" then ") == std::string::npos) ifs_.push_back(index);
        } else if (beginsWith(s, {"endif", "fimse"}, false)) {
            close(ifs_, index);
        }
        if (beginsWith(s, {"while", "enquanto"}, true))
            whiles_.push_back(index);
        else if (beginsWith(s, {"loop"}, false))
            close(whiles_, index);
    }

    void close(std::vector<int>& open, int index) {
        // A closing word with nothing open is passed over. Otherwise it closes the innermost block
        // of its own kind, so inner blocks are listed before outer ones.
        if (open.empty()) return;
        outline_.blocks.push_back({open.back(), index, false});
        open.pop_back();
    }

    void closeComment(int index) {
        outline_.blocks.push_back({*commentStart_, index, true});
        commentStart_.reset();
    }

    // Borrowed from the caller; the outline holds copies of the strings and does not need the
    // lines afterwards.
    const std::vector<std::string_view>& lines_;
    DocumentOutline outline_;
    std::optional<int> commentStart_;
    std::vector<int> ifs_;
    std::vector<int> whiles_;
    int windows_ = 0;
};

}  // namespace

DocumentOutline outlineOf(const std::vector<std::string_view>& lines) {
    return OutlineReader(lines).read();
}

std::optional<std::pair<std::string, LineRange>> wordAt(std::string_view line, int lineIndex,
                                                        int character, bool dotted) {
    std::size_t at = byteOffsetOf(line, character);
    std::size_t start = at;
    std::size_t end = at;
    // Dots join words to the left alone: in "String.mid" a position in "mid" gives the whole, one
    // in "String" just "String". A dot left at the front is then dropped.
    auto wordOrDot = [&](char c) { return isWordByte(c) || (dotted && c == '.'); };
    while (start > 0 && wordOrDot(line[start - 1])) --start;
    while (end < line.size() && isWordByte(line[end])) ++end;
    while (start < end && line[start] == '.') ++start;
    if (start == end) return std::nullopt;
    return std::pair{std::string(line.substr(start, end - start)),
                     rangeOf(line, lineIndex, start, end - start)};
}

std::vector<LineRange> occurrences(const std::vector<std::string_view>& lines,
                                   const DocumentOutline& outline,
                                   const std::vector<std::string>& words) {
    std::vector<LineRange> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The flags are looked up by line index, so `outline` must have been read from these same
        // `lines`.
        if (outline.commentedOut[i]) continue;
        std::string_view line = lines[i];
        // The text before a comment of either kind is code.
        std::string_view code = line.substr(0, findOutsideLiterals(line, "//"));
        code = code.substr(0, findOutsideLiterals(code, "<!--"));
        bool inLiteral = false;
        for (std::size_t at = 0; at < code.size(); ++at) {
            if (code[at] == '"') inLiteral = !inLiteral;
            if (inLiteral || (at > 0 && isWordByte(code[at - 1]))) continue;
            // For a declared name both spellings are tried: at "a$" the word "a" fails, because
            // "$" continues the word, and "a$" matches, so the place is found once.
            for (const std::string& word : words) {
                std::size_t after = at + word.size();
                if (code.substr(at, word.size()) == word &&
                    (after >= code.size() || !isWordByte(code[after])))
                    found.push_back(rangeOf(line, static_cast<int>(i), at, word.size()));
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const LineRange& a, const LineRange& b) {
        return std::pair(a.line, a.start) < std::pair(b.line, b.start);
    });
    return found;
}

const ScriptName* findName(const DocumentOutline& outline, const std::string& word) {
    // The first match in line order wins. The type-character spelling is compared for declared
    // names alone, since elsewhere `meaning` is a value or a kind. The pointer leads into
    // `outline`, which must outlive it.
    for (const ScriptName& name : outline.names)
        if (name.name == word || (name.kind == ScriptName::declared && name.meaning == word))
            return &name;
    return nullptr;
}

}  // namespace tandrel::cli
