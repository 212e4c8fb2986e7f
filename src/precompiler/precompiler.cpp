// The precompiler pipeline and Run.
#include "precompiler/precompiler.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/boxes.h"
#include "core/compiled_format.h"
#include "core/limits.h"
#include "core/text_convert.h"
#include "core/text_ops.h"
#include "core/compiled_format.h"
#include "core/text_utils.h"
#include "exec/executor.h"
#include "exec/loader.h"
#include "precompiler/joined_script.h"
#include "precompiler/steps.h"
#include "store/named_store.h"
#include "store/type_code.h"
#include "store/variables.h"
#include "tandrel/engine.h"
#include "tandrel/files.h"

namespace tandrel {
namespace {

// Replacements of whole words, applied in the order they were made, each to the text that the
// ones before it left. Replace3 gives back a text that does not hold its word at all as it is,
// so only replacements whose word occurs in the text are applied: they are found through an
// index of the words, looked up with every part of the text as long as some word. The text is
// looked at again after each replacement that changed it, for the later ones.
class WordReplacements {
public:
    void add(Text word, Text replacement) {
        if (std::find(lengths_.begin(), lengths_.end(), word.size()) == lengths_.end())
            lengths_.push_back(word.size());
        positions_[word].push_back(entries_.size());
        entries_.emplace_back(std::move(word), std::move(replacement));
    }

    /// `s` after the replacements, `replace(s, word, replacement)` doing each.
    template <typename Replace>
    Text applyTo(Text s, Replace replace) const {
        for (std::size_t next = 0;;) {
            std::size_t k = firstOccurring(s, next);
            if (k == kNone) return s;
            s = replace(s, entries_[k].first, entries_[k].second);
            next = k + 1;
        }
    }

    std::vector<std::pair<Text, Text>> take() { return std::move(entries_); }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The first replacement from `from` on whose word is a part of `s`.
    std::size_t firstOccurring(const Text& s, std::size_t from) const {
        std::size_t first = kNone;
        for (std::size_t length : lengths_) {
            for (std::size_t at = 0; length != 0 && at + length <= s.size(); ++at) {
                auto found = positions_.find(s.substr(at, length));
                if (found == positions_.end()) continue;
                auto k = std::lower_bound(found->second.begin(), found->second.end(), from);
                if (k != found->second.end()) first = std::min(first, *k);
            }
        }
        return first;
    }

    std::vector<std::pair<Text, Text>> entries_;
    std::unordered_map<Text, std::vector<std::size_t>> positions_;
    std::vector<std::size_t> lengths_;  // the lengths of the words, each once
};

/// Source keywords that open a declaration line and a constant line, each followed by a space.
constexpr std::u16string_view kDeclareKeyword = u"declare";
constexpr std::u16string_view kConstantKeyword = u"constant";
/// The operator of an alias line: a name, " >> ", what it stands for.
constexpr std::u16string_view kAliasOperator = u" >> ";

constexpr char16_t kInvalidInput[] = u"Invalid input file!";
constexpr char16_t kWouldOverwrite[] = u"The source script would be overwritten: ";
constexpr char16_t kQuoteCount[] = u"Inconsistência na quantidade de aspas na linha: ";
constexpr char16_t kParenthesisCount[] = u"Inconsistência na quantidade de parênteses na linha: ";
// The doubled "de" is the message's own wording.
constexpr char16_t kDeclarationType[] = u"Tipo de de declaração de variável incorreto na linha: ";
constexpr char16_t kIfCondition[] = u"A condição do if deve estar entre parênteses na linha: ";
constexpr char16_t kWhileCondition[] =
    u"A condição do while deve estar entre parênteses na linha: ";
constexpr char16_t kIfBalance[] = u"Inconsistência na quantidade de if's e endif's.";
constexpr char16_t kWhileBalance[] = u"Inconsistência na quantidade de while's e loop's.";

/// Whether `s` begins with `keyword` and a space.
bool beginsWithKeyword(const Text& s, std::u16string_view keyword) {
    return s.starts_with(keyword) && s.size() > keyword.size() && s[keyword.size()] == u' ';
}

/// A message of the precompiler and the joined-script line it is about.
struct Refusal {
    Text message;
    std::size_t line;  // index into the joined lines; SIZE_MAX when about no line
};

/// One precompilation: the lines of the joined script as the reader sees them, the tables
/// and counters, and the compiled file being written.
class Compilation {
public:
    Compilation(const JoinedScript& joined, std::string& out) : out_(out) {
        // Reading the joined script back ends a line at a lone CR as well as at CR LF.
        for (std::size_t i = 0; i < joined.lines.size(); ++i) {
            std::size_t begin = 0;
            const Text& line = joined.lines[i];
            while (true) {
                std::size_t cr = line.find(u'\r', begin);
                lines_.push_back(line.substr(begin, cr == Text::npos ? Text::npos : cr - begin));
                origins_.push_back(joined.origins[i]);
                if (cr == Text::npos) break;
                begin = cr + 1;
            }
        }
    }

    /// Translates every line; the first message ends it.
    void translate() {
        for (index_ = 0; index_ < lines_.size(); ++index_) {
            current_ = index_;
            translateLine(lines_[index_]);
        }
    }

    /// The balance message after the last line, if any.
    std::optional<Refusal> balance() const {
        if (depths_.ifDepth != 0)
            return Refusal{kIfBalance, culprit(depths_.openIfs, depths_.strayIf)};
        if (depths_.whileDepth != 0)
            return Refusal{kWhileBalance, culprit(depths_.openWhiles, depths_.strayWhile)};
        return std::nullopt;
    }

    const SourceLine& origin(std::size_t line) const { return origins_[line]; }

    /// What this precompilation found out, for tools: the origin of each compiled line
    /// written so far and the name and constant tables.
    void report(PrecompilationReport& into) {
        into.compiledLines = std::move(compiledOrigins_);
        into.names = names_.take();
        into.constants = constants_.take();
        into.openIfBlocks = depths_.ifDepth;
        into.openWhileBlocks = depths_.whileDepth;
    }

private:
    static std::size_t culprit(const std::vector<std::size_t>& open, std::size_t stray) {
        return open.empty() ? stray : open.back();
    }

    [[noreturn]] void refuse(const char16_t* message) const {
        throw Refusal{message + decimalText(counter_), current_};
    }

    Text replace(const Text& s, const Text& find, const Text& with) {
        return replaceOutsideLiterals(s, find, with, 0, 0);
    }
    Text replaceWords(const Text& s, const Text& what, const Text& with) {
        return replaceWholeWords(s, what, with);
    }

    void translateLine(const Text& line) {
        // A lone CR ends a line too, so the joined script may read as more lines than it has.
        if (++counter_ > static_cast<int>(kMaxJoinedLines)) failTooManyLines();
        if (line.find_first_not_of(u' ') == Text::npos) return;
        // Tabs go everywhere, inside literals too, and before the trim, so an indent of a tab
        // and then spaces leaves no space in front of the statement.
        Text s = line;
        std::erase(s, u'\t');
        s = trimSpaces(s);
        s = replaceWords(s, u"fimse", u"endif");
        s = replaceWords(s, u"senão", u"else");
        s = replaceWords(s, u"enquanto", u"while");
        s = replaceWords(s, u"se", u"if");
        checkQuotesAndParentheses(s);
        BlockFlags flags;
        noteBlockStarts(s, flags);
        if (beginsWithKeyword(s, kDeclareKeyword)) s = declaration(s);
        if (beginsWithKeyword(s, kConstantKeyword)) s = constants(s);
        if (isAliasLine(s)) s = alias(s);
        s = withoutBlockComment(s);
        std::size_t comment = findOutsideLiterals(s, u"//");
        if (comment != Text::npos) s.erase(comment);
        if (s.empty()) return;
        auto replaceWord = [this](const Text& text, const Text& word, const Text& with) {
            return replaceWords(text, word, with);
        };
        s = names_.applyTo(std::move(s), replaceWord);
        s = constants_.applyTo(std::move(s), replaceWord);
        splitOneLineIf(s, depths_, flags);
        s = rewriteOperators(s);
        noteBlockEnds(s, flags);
        s = spaceOperators(s);
        s = stepsInExpressions(s, kIncrement, u"+1");
        s = stepsInExpressions(s, kDecrement, u"-1");
        switch (numberBlocks(s, flags, depths_, current_)) {
            case ConditionCheck::ifWithoutParentheses: refuse(kIfCondition);
            case ConditionCheck::whileWithoutParentheses: refuse(kWhileCondition);
            case ConditionCheck::ok: break;
        }
        markCallsAndProperties(s, calls_, properties_);
        if (!trimSpaces(s).empty()) write(s);
    }

    /// Writes `s` and a line end; every compiled line it makes (s may hold CR LF) came from
    /// the current line.
    void write(const Text& s) {
        out_ += encodeCp1252(s);
        out_ += "\r\n";
        std::size_t lines = 1 + static_cast<std::size_t>(std::count(s.begin(), s.end(), u'\r'));
        compiledOrigins_.insert(compiledOrigins_.end(), lines, origins_[current_]);
    }

    void checkQuotesAndParentheses(Text& s) {
        Text quote = u"\"", open = u"(", close = u")";
        if (countOutsideLiterals(s, quote) % 2 != 0)
            refuse(kQuoteCount);
        if (countOutsideLiterals(s, open) != countOutsideLiterals(s, close))
            refuse(kParenthesisCount);
    }

    /// "declare a$, n%, ok@": each name gets its empty value, the assignments standing in
    /// reverse order, each ended by ";" (so the last leaves an empty line), and the name
    /// without its type character stands for the name from now on.
    Text declaration(const Text& s) {
        Text result;
        for (const Text& part : splitAt(trimSpaces(s.substr(kDeclareKeyword.size())), u',')) {
            Text element = trimSpaces(part);
            Text base = element.empty() ? Text() : element.substr(0, element.size() - 1);
            names_.add(base, element);
            switch (typeCodeOf(element)) {
                case TypeCode::text: result = base + u"=\"\";" + result; break;
                case TypeCode::number: result = base + u"=0;" + result; break;
                case TypeCode::boolean: result = base + u"=false;" + result; break;
                case TypeCode::untyped: refuse(kDeclarationType);  // also an empty element
            }
        }
        return result;
    }

    /// "constant A=1, B=2": names and values are split at the first "=" and kept as they
    /// stand (not trimmed further); a plain split at commas, so a value holds no comma.
    Text constants(const Text& s) {
        for (const Text& part : splitAt(trimSpaces(s.substr(kConstantKeyword.size())), u',')) {
            Text element = trimSpaces(part);
            std::size_t eq = element.find(u'=');
            if (eq == Text::npos) refuse(kDeclarationType);  // an element that defines nothing
            constants_.add(element.substr(0, eq), element.substr(eq + 1));
        }
        return Text();
    }

    /// The code of a line: the text before a line comment outside string literals.
    static Text codeOf(const Text& s) { return s.substr(0, findOutsideLiterals(s, u"//")); }

    static bool isAliasLine(const Text& s) {
        return findOutsideLiterals(codeOf(s), kAliasOperator) != Text::npos;
    }

    /// "janela >> Form": the name stands for the window of the next number; any other kind
    /// stands as written.
    Text alias(const Text& s) {
        Text code = codeOf(s);
        std::size_t at = findOutsideLiterals(code, kAliasOperator);
        Text item = trimSpaces(code.substr(0, at));
        Text kind = trimSpaces(code.substr(at + kAliasOperator.size()));
        if (kind == u"Form") kind = Text(kFormPrefix) + markerText(kInstanceMarker, ++formAliases_);
        names_.add(item, kind);
        return Text();
    }

    /// Cuts the line at "<!--" outside string literals, and drops the following lines, not
    /// counted, up to and including the next one that holds "-->".
    Text withoutBlockComment(const Text& s) {
        std::size_t at = findOutsideLiterals(s, u"<!--");
        if (at == Text::npos) return s;
        while (index_ + 1 < lines_.size()) {
            ++index_;
            if (lines_[index_].find(u"-->") != Text::npos) break;
        }
        return s.substr(0, at);
    }

    /// Comparisons are protected by bracketed words while every remaining "=" becomes the
    /// assignment; ";" ends a statement.
    Text rewriteOperators(Text s) {
        static constexpr std::pair<std::u16string_view, std::u16string_view> kRewrites[] = {
            {u"==", u"[igual]"},
            {u"!=", u"[diferente]"},
            {u">=", u"[maiorigual]"},
            {u"<=", u"[menorigual]"},
            {u":=", kTextAssignOperator},
            {u"=", kTextAssignOperator},
            {u"[igual]", u"=="},
            {u"[diferente]", u"!="},
            {u"[maiorigual]", u">="},
            {u"[menorigual]", u"<="},
            {u";", u"\r\n"},
        };
        for (const auto& [find, with] : kRewrites) s = replace(s, Text(find), Text(with));
        s = replaceWords(s, u"and", u".and.");
        s = replaceWords(s, u"or", u".or.");
        s = replaceWords(s, u"not", u".not.");
        return replaceWords(s, u"xor", u".xor.");
    }

    /// Removes the spaces outside literals, then gives the operators their spaces back.
    Text spaceOperators(Text s) {
        static constexpr std::pair<std::u16string_view, std::u16string_view> kRewrites[] = {
            {u" ", u""},          {u".and.", u" and "},
            {u".or.", u" or "},   {u".not.", u" not "},
            {u".xor.", u" xor "}, {u"<<", kTextAssignOperator},
            {u"&", u" & "},       {u",", kSpacedArgumentSeparator},
        };
        for (const auto& [find, with] : kRewrites) s = replace(s, Text(find), Text(with));
        return s;
    }

    /// A variable followed by "++" stays a step line; "++" after anything else means plus one
    /// and leaves the variable alone. The test looks for "++" anywhere, literals included.
    Text stepsInExpressions(const Text& s, std::u16string_view step, std::u16string_view plain) {
        std::size_t at = s.find(step);
        if (at == Text::npos || isValidVariableName(s.substr(0, at))) return s;
        return replace(s, Text(step), Text(plain));
    }

    std::string& out_;
    LineList lines_;
    std::vector<SourceLine> origins_;
    std::vector<SourceLine> compiledOrigins_;
    std::size_t index_ = 0;
    std::size_t current_ = 0;  // the line being translated, where a block comment began
    int counter_ = 0;
    WordReplacements names_;
    WordReplacements constants_;
    int formAliases_ = 0;
    BlockDepths depths_;
    int calls_ = 0;
    int properties_ = 0;
};

/// Whether writing `target` would replace the existing file `source`.
bool overwrites(const Text& target, const Text& source) {
    std::error_code ec;
    return target == source || std::filesystem::equivalent(toPath(target), toPath(source), ec);
}

}  // namespace

std::optional<std::string> precompile(EngineState& st, const Text& arq_origem,
                                      const Text* arq_destino, const std::string* sourceBytes) {
    st.precompilerRefusal.reset();
    st.precompilation = PrecompilationReport();
    auto refuseFile = [&](const Text& message) {
        showErrorBox(st, message, u"Tandrel", BoxIcon::Error);
        st.precompilerRefusal = PrecompilerRefusal{message, arq_origem, 0};
        return std::nullopt;
    };
    if (!sourceBytes && !isOrdinaryFile(arq_origem)) return refuseFile(kInvalidInput);
    Text joinedName = fromPath(st.intermediateDir / toPath(u"swap" + st.sourceExt));
    // Neither the compiled script nor the joined script may take the source script's place.
    if (!sourceBytes && ((arq_destino && overwrites(*arq_destino, arq_origem)) ||
                         overwrites(joinedName, arq_origem)))
        return refuseFile(kWouldOverwrite + arq_origem);

    JoinedScript joined = joinScript(st, arq_origem, sourceBytes);
    st.precompilation.missingIncludes = std::move(joined.missingIncludes);
    st.precompilation.conversions = std::move(joined.conversions);
    writeScriptFile(toPath(joinedName), joined.lines, joined.permissions);
    // The translation reads the joined lines it has just written, never the file by its name.
    std::string compiled;
    Compilation compilation(joined, compiled);
    std::optional<Refusal> refusal;
    try {
        compilation.translate();
    } catch (const Refusal& r) {
        refusal = r;
    }
    compilation.report(st.precompilation);
    st.precompilation.allLinesTranslated = !refusal;
    if (arq_destino)
        replaceFile(toPath(*arq_destino), compiled, FileKind::script, joined.permissions);
    if (!refusal) refusal = compilation.balance();
    if (!refusal) return compiled;
    showErrorBox(st, refusal->message, Text(), BoxIcon::None);
    PrecompilerRefusal place{refusal->message, arq_origem, 0};
    if (refusal->line != SIZE_MAX) {
        const SourceLine& origin = compilation.origin(refusal->line);
        place.file = origin.file;
        place.line = origin.line;
    }
    st.precompilerRefusal = place;
    return std::nullopt;
}

// Only a source extension that ends the name becomes the compiled extension, so a folder
// whose name holds one keeps it.
Text compiledNameFor(const EngineState& st, const Text& file) {
    if (!file.ends_with(st.sourceExt)) return file;
    return file.substr(0, file.size() - st.sourceExt.size()) + st.compiledExt;
}

void runSource(EngineState& st, const Text& file, const std::optional<Text>& compiledFile,
               const std::string* sourceBytes) {
    RunControl::Scope run(st.runControl);
    st.failureLocation.reset();
    LineList lines;
    clearLines(lines);
    try {
        std::optional<std::string> compiled =
            precompile(st, file, compiledFile ? &*compiledFile : nullptr, sourceBytes);
        if (!compiled) return;
        // The lines just compiled, as SplitFile reads them, and not the file read back: by now
        // the file may hold what someone else put there.
        loadScriptLines(*compiled, lines);
        resetStoresForRun(st);
        // As in RunC: a run starts unstopped, whatever an earlier run's exit line left.
        st.stopFlag = false;
        execute(st, lines);
        run.complete();
    } catch (const Failure&) {
        // A failing compiled line is reported where the user wrote it.
        const std::vector<SourceLine>& origins = st.precompilation.compiledLines;
        int line = st.failureLocation ? st.failureLocation->line : 0;
        if (line > 0 && static_cast<std::size_t>(line) <= origins.size())
            st.failureLocation = origins[static_cast<std::size_t>(line) - 1];
        else
            st.failureLocation = SourceLine{file, 0, Text()};
        throw;
    }
}

}  // namespace tandrel
