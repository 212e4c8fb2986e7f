// What a compiled line does with names, found without running it: the tool helper of linters.
#include "exec/line_analysis.h"

#include <array>
#include <string_view>

#include "core/compiled_format.h"
#include "core/text_ops.h"
#include "exec/line_kinds.h"
#include "lib/call_expansion.h"

namespace tandrel {
namespace {

/// The words the evaluator reads as operators or truth values rather than as text.
constexpr std::array<std::u16string_view, 8> kExpressionKeywords = {
    u"and", u"or", u"not", u"xor", u"eqv", u"imp", u"true", u"false"};

/// The comparison operators, two-character ones first so that "<=" is not read as "<". "<>"
/// is none of the language's, but is what users of other languages write for "!=".
constexpr std::array<std::u16string_view, 7> kComparisons = {u"==", u"!=", u"<>", u"<=",
                                                             u">=", u"<",  u">"};

/// What stands for an expanded call or property while the rest of a line is read: a number,
/// which holds no word.
constexpr char16_t kStandIn[] = u"0";

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool startsWord(char16_t c) { return isLetter(c) || c == u'_'; }
bool continuesWord(char16_t c) { return startsWord(c) || isDigit(c) || c == u'.'; }
bool isTypeCharacter(char16_t c) { return c == u'$' || c == u'%' || c == u'@'; }

bool isKeyword(std::u16string_view word) {
    for (std::u16string_view keyword : kExpressionKeywords)
        if (word == keyword) return true;
    return false;
}

/// The index just past the string literal that opens at `at` (its closing quote included;
/// the end of the text when it has none).
std::size_t pastLiteral(std::u16string_view text, std::size_t at) {
    std::size_t close = text.find(u'"', at + 1);
    return close == std::u16string_view::npos ? text.size() : close + 1;
}

/// Whether the operand that ends just before `at` (closing parentheses and spaces skipped)
/// is a text: a literal or a text variable.
bool textBefore(std::u16string_view text, std::size_t at) {
    while (at > 0 && (text[at - 1] == u' ' || text[at - 1] == u')')) --at;
    return at > 0 && (text[at - 1] == u'"' || text[at - 1] == u'$');
}

/// Whether the operand that begins at `at` (opening parentheses and spaces skipped) is a
/// text: a literal or a text variable.
bool textAfter(std::u16string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == u' ' || text[at] == u'(')) ++at;
    if (at < text.size() && text[at] == u'"') return true;
    if (at >= text.size() || !startsWord(text[at])) return false;
    while (at < text.size() && continuesWord(text[at])) ++at;
    return at < text.size() && text[at] == u'$';
}

class LineAnalysis {
public:
    CompiledLineUse analyze(const Text& line) {
        // A block line with an assignment in its condition is also taken as an assignment
        // line by the executor; the condition says all there is to say about it.
        for (std::u16string_view prefix :
             {std::u16string_view(exec::kIfPrefix), std::u16string_view(exec::kWhilePrefix)}) {
            if (exec::startsWith(line, prefix) && line.find(kBlockMarker.close) != Text::npos) {
                condition(exec::readBlockHeader(line, prefix).condition);
                return use_;
            }
        }
        bool taken = false;
        for (std::u16string_view op : {kAssignOperator, kTextAssignOperator}) {
            if (auto a = exec::splitAssignment(line, op)) {
                assignment(*a);
                taken = true;
            }
        }
        if (exec::stepAction(line)) {
            Text name = exec::stepVariable(line);
            use_.reads.push_back(name);
            use_.stores.push_back(name);
            taken = true;
        }
        if (!line.empty() && line.front() == kCallMarker.open) {
            use_.isOneCall = withoutCalls(line) == kStandIn;
            taken = true;
        }
        use_.doesNothing =
            !taken && !exec::isExitLine(line) && !isBlockEnd(line) && !trimSpaces(line).empty();
        return use_;
    }

private:
    /// An else, endif or loop line, which only marks where a block divides or ends.
    static bool isBlockEnd(std::u16string_view line) {
        for (std::u16string_view keyword : {kElseKeyword, kEndifKeyword, kLoopKeyword})
            if (exec::startsWith(line, Text(keyword) + kBlockMarker.open)) return true;
        return false;
    }

    void assignment(const exec::Assignment& a) {
        expression(a.expression);
        if (a.target.empty() || a.target.front() == kPropertyMarker.open) return;
        if (isTypeCharacter(a.target.back()))
            use_.stores.push_back(a.target);
        else
            use_.bareWords.push_back(a.target);
    }

    void condition(const Text& text) {
        Text rest = withoutCalls(text);
        if (findOutsideLiterals(rest, kTextAssignOperator) != Text::npos)
            use_.assignsInCondition = true;
        for (std::size_t i = 0; i < rest.size();) {
            if (rest[i] == u'"') {
                i = pastLiteral(rest, i);
                continue;
            }
            std::size_t length = comparisonAt(rest, i);
            if (length > 0 && (textBefore(rest, i) || textAfter(rest, i + length)))
                use_.textComparisons.push_back(rest.substr(i, length));
            i += length > 0 ? length : 1;
        }
        words(rest);
    }

    static std::size_t comparisonAt(std::u16string_view text, std::size_t at) {
        for (std::u16string_view op : kComparisons)
            if (text.substr(at, op.size()) == op) return op.size();
        return 0;
    }

    void expression(const Text& text) { words(withoutCalls(text)); }

    /// `text` with its calls and property references replaced by a stand-in, the arguments
    /// of each call read as the expressions they are.
    Text withoutCalls(const Text& text) {
        Text rest = replaceNumberedPairs(text, kCallMarker, [this](const Text& call) {
            std::size_t open = call.find(u'(');
            if (open != Text::npos) {
                ArgList args;
                splitArguments(call.substr(open), args);
                for (const Text& arg : args) expression(arg);
            }
            return Text(kStandIn);
        });
        return replaceNumberedPairs(rest, kPropertyMarker, [](const Text&) { return kStandIn; });
    }

    /// Reads the words outside literals: variables, and the bare words that become text.
    void words(std::u16string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            char16_t c = text[i];
            if (c == u'"') {
                i = pastLiteral(text, i);
            } else if (isDigit(c) || c == u'.') {
                while (i < text.size() && continuesWord(text[i])) ++i;  // a number, 1e5 too
            } else if (startsWord(c)) {
                std::size_t start = i;
                while (i < text.size() && continuesWord(text[i])) ++i;
                if (i < text.size() && isTypeCharacter(text[i]))
                    use_.reads.emplace_back(text.substr(start, ++i - start));
                else if (!isKeyword(text.substr(start, i - start)))
                    use_.bareWords.emplace_back(text.substr(start, i - start));
            } else {
                ++i;
            }
        }
    }

    CompiledLineUse use_;
};

}  // namespace

CompiledLineUse analyzeCompiledLine(const Text& line) { return LineAnalysis().analyze(line); }

}  // namespace tandrel
