// Literal-safe search and replace on one line of script text.
#include <cstddef>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/text_ops.h"
#include "core/text_utils.h"
#include "tandrel/failure.h"

namespace tandrel {

// Everything that is not a word character (space, ".", "(", the placeholder characters)
// separates words.
bool isWordChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'@' || c == u'%' || c == u'$';
}

namespace {

constexpr char16_t kQuote = u'"';

/// The protected form of a text: each literal's contents replaced by its placeholder
/// "„†k†„" (k = the literal's ordinal from 1), the quotes left in place. `literalAt` marks
/// every placeholder character with its literal's number (0 for an ordinary character).
/// Searches never match a marked character, so no search text (digits included) can take
/// part of a placeholder, and the restore works by these marks rather than by searching for
/// placeholder texts, so placeholder-like text elsewhere in the line is never touched.
/// Positions still count the placeholder's characters, as `Replace2`'s Start does.
struct ProtectedText {
    Text chars;
    std::vector<int> literalAt;
    std::vector<Text> literals;  // contents of literal k at index k - 1

    void appendPlain(char16_t c) {
        chars.push_back(c);
        literalAt.push_back(0);
    }
    void appendPlain(const Text& text) {
        for (char16_t c : text) appendPlain(c);
    }
    void appendCell(const ProtectedText& from, std::size_t i) {
        chars.push_back(from.chars[i]);
        literalAt.push_back(from.literalAt[i]);
    }
    /// Room for `size` characters (more may follow without harm).
    void reserve(std::size_t size) {
        chars.reserve(size);
        literalAt.reserve(size);
    }
};

ProtectedText protect(const Text& text) {
    ProtectedText p;
    p.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kQuote) {
            p.appendPlain(text[i++]);
            continue;
        }
        p.appendPlain(kQuote);
        std::size_t close = text.find(kQuote, i + 1);
        std::size_t end = close == Text::npos ? text.size() : close;
        p.literals.push_back(text.substr(i + 1, end - i - 1));
        int k = static_cast<int>(p.literals.size());
        Text placeholder = u"„†" + decimalText(k) + u"†„";
        for (char16_t c : placeholder) {
            p.chars.push_back(c);
            p.literalAt.push_back(k);
        }
        if (close == Text::npos) break;
        p.appendPlain(kQuote);
        i = close + 1;
    }
    return p;
}

/// The text of `p` from index `from` on with every placeholder turned back into its
/// literal's contents. A placeholder cut by `from` gives its whole contents: a literal is
/// never lost or shortened.
Text restore(const ProtectedText& p, std::size_t from) {
    Text out;
    out.reserve(p.chars.size());
    for (std::size_t i = from; i < p.chars.size(); ++i) {
        int k = p.literalAt[i];
        if (k == 0) {
            out.push_back(p.chars[i]);
            continue;
        }
        out += p.literals[static_cast<std::size_t>(k - 1)];
        while (i + 1 < p.chars.size() && p.literalAt[i + 1] == k) ++i;
    }
    return out;
}

/// Whether `what` stands at index `at` of `p` in ordinary (non-placeholder) characters.
bool matchesAt(const ProtectedText& p, const Text& what, std::size_t at) {
    if (at + what.size() > p.chars.size()) return false;
    for (std::size_t j = 0; j < what.size(); ++j) {
        if (p.literalAt[at + j] != 0 || p.chars[at + j] != what[j]) return false;
    }
    return true;
}

/// The first index at or after `from` where `what` (not empty) stands, or npos.
std::size_t findFrom(const ProtectedText& p, const Text& what, std::size_t from) {
    std::size_t at = p.chars.find(what, from);
    while (at != Text::npos && !matchesAt(p, what, at)) at = p.chars.find(what, at + 1);
    return at;
}

/// Texts are walked with 16-bit positions, so a longer one is a run-time failure.
void requireWalkable(const Text& text, const char* what) { position16(text.size(), what); }

}  // namespace

bool anyPartOccurs(const Text& String1, const Text& String2) {
    requireWalkable(String1, "the text searched by InStr2");
    if (String2.empty()) return false;
    std::size_t begin = 0;
    while (true) {
        std::size_t comma = String2.find(u',', begin);
        Text part = String2.substr(begin, comma == Text::npos ? Text::npos : comma - begin);
        // An empty part is found in any text that is not empty.
        if (part.empty() ? !String1.empty() : String1.find(part) != Text::npos) return true;
        if (comma == Text::npos) return false;
        begin = comma + 1;
    }
}

Text replaceOutsideLiterals(const Text& expression, const Text& Find, const Text& ReplaceWith,
                            int16_t Start, int16_t Count) {
    requireWalkable(expression, "the text of Replace2");
    if (Start < 0) throw Failure("Replace2: Start must not be negative");
    if (Start <= 1 && (Find.empty() || expression.find(Find) == Text::npos)) return expression;
    ProtectedText p = protect(expression);
    std::size_t from = Start == 0 ? 0 : static_cast<std::size_t>(Start - 1);
    if (from >= p.chars.size()) return Text();
    if (Find.empty()) return restore(p, from);

    // The result holds only the text from Start on; replacements go straight into it and
    // are never searched again.
    ProtectedText result;
    result.reserve(p.chars.size());
    int replaced = 0;
    std::size_t i = from;
    while (i < p.chars.size()) {
        bool mayReplace = Count < 1 || replaced < Count;
        std::size_t at = mayReplace ? findFrom(p, Find, i) : Text::npos;
        if (at == Text::npos) at = p.chars.size();
        for (; i < at; ++i) result.appendCell(p, i);
        if (at == p.chars.size()) break;
        result.appendPlain(ReplaceWith);
        ++replaced;
        i = at + Find.size();
    }
    result.literals = std::move(p.literals);
    return restore(result, 0);
}

Text replaceWholeWords(const Text& expression, const Text& what, const Text& ReplaceWith) {
    requireWalkable(expression, "the text of Replace3");
    // Without any occurrence at all the text comes back unchanged.
    if (what.empty() || expression.find(what) == Text::npos) return expression;
    ProtectedText t = protect(expression);

    // Each whole-word occurrence is replaced where it stands; the search goes on just after
    // the inserted text, so quotes inside a replacement never pair up with anything and the
    // replacement is never searched again. The character before an occurrence is read from
    // the text as already rewritten (it may end an inserted replacement).
    ProtectedText result;
    result.reserve(t.chars.size());
    std::size_t i = 0;
    while (i < t.chars.size()) {
        std::size_t at = findFrom(t, what, i);
        if (at == Text::npos) at = t.chars.size();
        for (; i < at; ++i) result.appendCell(t, i);
        if (at == t.chars.size()) break;
        std::size_t end = at + what.size();
        bool wordBefore = !result.chars.empty() && isWordChar(result.chars.back());
        bool wordAfter = end < t.chars.size() && isWordChar(t.chars[end]);
        if (wordBefore || wordAfter) {
            for (; i < end; ++i) result.appendCell(t, i);
        } else {
            result.appendPlain(ReplaceWith);
            i = end;
        }
    }
    result.literals = std::move(t.literals);
    return restore(result, 0);
}

int countOutsideLiterals(const Text& linha, const Text& ch) {
    requireWalkable(linha, "the text of CountChar");
    int count = 0;
    if (ch == u"\"") {
        for (char16_t c : linha) count += c == kQuote ? 1 : 0;
        return count;
    }
    // Only a single character can match; literals are skipped with their quotes.
    bool single = ch.size() == 1;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        if (linha[i] == kQuote) {
            std::size_t close = linha.find(kQuote, i + 1);
            if (close == Text::npos) break;
            i = close;
        } else if (single && linha[i] == ch[0]) {
            ++count;
        }
    }
    return count;
}

}  // namespace tandrel
