// The check command: a linter that precompiles each script with the real precompiler and
// reports what is almost always a mistake, as FILE:LINE:COLUMN: warning: TEXT.
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands.h"
#include "posix_file.h"
#include "script_arguments.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

constexpr const char* kUsage =
    "usage: tandrel check [--disable NAME[,NAME...]] [--encoding cp1252|utf-8] "
    "[--set NAME=VALUE]... FILE.wccj...\n";

/// The comment that silences the warnings of its own line: alone it silences all of them,
/// followed by names only those.
constexpr std::u16string_view kSilencer = u"check:ignore";

/// The warnings, each with the name that turns it off.
struct WarningKind {
    const char* name;
    const char* summary;
};

constexpr WarningKind kWarningKinds[] = {
    {"undeclared-word", "a word that is no declared name, variable, number, keyword or call"},
    {"text-comparison", "texts compared with ==, != or <> in a condition"},
    {"assignment-in-condition", "a single = in a condition"},
    {"unknown-routine", "a library call of a function the library does not have"},
    {"argument-count", "a library call with a number of arguments its function refuses"},
    {"missing-include", "an include file found neither here nor in the include directory"},
    {"nested-include", "an include line inside an included file, which is not expanded"},
    {"read-before-assignment", "a variable read before anything assigns it"},
    {"no-effect", "a statement that does nothing: no assignment, step, block, call or exit"},
};

bool isWarningKind(const std::string& name) {
    return std::any_of(std::begin(kWarningKinds), std::end(kWarningKinds),
                       [&](const WarningKind& kind) { return name == kind.name; });
}

struct Options {
    std::set<std::string> disabled;
    std::vector<std::string> files;
    SourceReading reading = kEditorSourceReading;
    /// Variables that --set gives a value before the run, as `run --set` would.
    std::vector<NamedValue> setVariables;
};

/// One thing to report, at a line and column of the user's files.
struct Finding {
    std::string file;
    int line = 0;
    int column = 0;
    bool error = false;
    bool note = false;  // what the source reading converted: neither warning nor error
    std::string kind;   // the warning's name; empty for errors and notes
    std::string text;
};

std::string inQuotes(const Text& text) { return "'" + toUtf8(text) + "'"; }

bool isWordCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

/// The 1-based column of the first `needle` outside the string literals of `line` (standing
/// as a whole word when `wholeWord`); 0 when there is none.
int findColumn(const Text& line, std::u16string_view needle, bool wholeWord) {
    bool inLiteral = false;
    for (std::size_t i = 0; i + needle.size() <= line.size(); ++i) {
        if (line[i] == u'"') inLiteral = !inLiteral;
        if (inLiteral || std::u16string_view(line).substr(i, needle.size()) != needle) continue;
        std::size_t after = i + needle.size();
        bool alone = (i == 0 || !isWordCharacter(line[i - 1])) &&
                     (after >= line.size() || !isWordCharacter(line[after]));
        if (!wholeWord || alone) return static_cast<int>(i + 1);
    }
    return 0;
}

/// The column of the first of `needles` found in `line`, else of its first non-blank
/// character.
int columnOf(const Text& line, std::initializer_list<Text> needles, bool wholeWord) {
    for (const Text& needle : needles)
        if (!needle.empty())
            if (int column = findColumn(line, needle, wholeWord)) return column;
    std::size_t first = line.find_first_not_of(u" \t");
    return first == Text::npos ? 1 : static_cast<int>(first + 1);
}

/// The edit distance of two words, a swap of neighbours counting as one edit, as typing
/// mistakes go.
std::size_t editDistance(std::u16string_view a, std::u16string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

/// The candidate closest to `word` when it is close enough to be a typing mistake: one edit
/// for words of up to five characters, two for longer ones, none for one or two characters
/// (and an exact match of a variable written without its type character always).
Text closest(const Text& word, const std::vector<Text>& candidates) {
    std::size_t allowed = word.size() <= 2 ? 0 : word.size() <= 5 ? 1 : 2;
    Text best;
    std::size_t bestDistance = allowed + 1;
    for (const Text& candidate : candidates) {
        Text base = candidate;
        if (!base.empty() && (base.back() == u'$' || base.back() == u'%' || base.back() == u'@'))
            base.pop_back();
        std::size_t distance = base == word ? 0 : editDistance(word, base);
        if (distance < bestDistance && candidate != word) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

/// The names a line's comment silences: empty optional when it has no silencing comment, an
/// empty set when it silences everything.
std::optional<std::set<std::string>> silencedOn(const Text& line) {
    std::size_t comment = line.find(u"//");
    std::size_t at = comment == Text::npos ? Text::npos : line.find(kSilencer, comment);
    if (at == Text::npos) return std::nullopt;
    std::set<std::string> names;
    std::string rest = toUtf8(line.substr(at + kSilencer.size()));
    std::replace(rest.begin(), rest.end(), ',', ' ');
    std::size_t start = 0;
    while ((start = rest.find_first_not_of(" \t\r", start)) != std::string::npos) {
        std::size_t end = rest.find_first_of(" \t\r", start);
        names.insert(rest.substr(start, end - start));
        start = end;
    }
    return names;
}

std::string argumentCountText(const LibraryCallCheck& check) {
    auto count = [](int n) {
        return n == 0 ? std::string("no arguments")
                      : std::to_string(n) + (n == 1 ? " argument" : " arguments");
    };
    std::string takes = check.minArgs == check.maxArgs
                            ? count(check.minArgs)
                            : std::to_string(check.minArgs) + " to " + count(check.maxArgs);
    return "takes " + takes + ", not " + std::to_string(check.givenArgs);
}

Text functionName(const Text& callText) { return callText.substr(0, callText.find(u'(')); }

/// The linter of one script: what the precompilation reported and the findings so far.
class ScriptCheck {
public:
    ScriptCheck(MainT& engine, const Options& options) : engine_(engine), options_(options) {}

    std::vector<Finding> run(const std::string& file) {
        TemporaryFile compiled(".wj");
        bool written = false;
        try {
            written = engine_.PreCompiler(fromUtf8(file), fromUtf8(compiled.name()));
        } catch (const Failure& failure) {
            const auto& unreadable = engine_.lastPrecompilation().unreadableSource;
            if (unreadable)
                findings_.push_back({toUtf8(unreadable->file), unreadable->problem.line,
                                     unreadable->problem.column, true, false, "",
                                     unreadable->problem.description});
            else
                findings_.push_back({file, 0, 0, true, false, "", failure.what()});
            return findings_;
        }
        const PrecompilationReport& report = engine_.lastPrecompilation();
        for (const SourceConversion& conversion : report.conversions) noteConversion(conversion);
        // The command line of run sets these before the first line: they count as assigned.
        for (const NamedValue& variable : options_.setVariables) assigned_.insert(variable.name);
        for (const MissingInclude& missing : report.missingIncludes)
            warn(missing.includeLine, "missing-include", {missing.name}, false,
                 "the include file " + inQuotes(missing.name) +
                     " is neither in the current directory nor in the include directory");
        if (!written) refused(file);
        LineList lines;
        engine_.SplitFile(fromUtf8(compiled.name()), lines);
        collectNames(report, lines);
        std::size_t count = std::min(lines.size(), report.compiledLines.size());
        for (std::size_t i = 0; i < count; ++i) checkLine(lines[i], report.compiledLines[i], file);
        return findings_;
    }

private:
    void noteConversion(const SourceConversion& c) {
        std::string file = toUtf8(c.file);
        if (c.interpreterLineSkipped)
            findings_.push_back({file, 1, 1, false, true, "", "the #! line is skipped"});
        if (c.fromUtf8)
            findings_.push_back({file, 0, 0, false, true, "",
                                 "read as UTF-8 and converted to Windows-1252 (choose with "
                                 "--encoding cp1252|utf-8)"});
        if (c.lineFeedLines > 0)
            findings_.push_back({file, 0, 0, false, true, "",
                                 std::to_string(c.lineFeedLines) +
                                     (c.lineFeedLines == 1 ? " line ends" : " lines end") +
                                     " with LF alone; read as lines"});
    }

    void refused(const std::string& file) {
        std::optional<PrecompilerRefusal> refusal = engine_.lastPrecompilerRefusal();
        if (!refusal) return;
        std::string where = refusal->file.empty() ? file : toUtf8(refusal->file);
        int column = refusal->line > 0 ? 1 : 0;
        findings_.push_back(
            {where, refusal->line, column, true, false, "", toUtf8(refusal->message)});
    }

    /// The names a word may have been meant as: the declared names, the constants and the
    /// variables the script uses.
    void collectNames(const PrecompilationReport& report, const LineList& lines) {
        for (const auto& [name, replacement] : report.names) candidates_.push_back(name);
        for (const auto& [name, value] : report.constants) candidates_.push_back(name);
        for (const Text& line : lines) {
            CompiledLineUse use = engine_.analyzeCompiledLine(line);
            candidates_.insert(candidates_.end(), use.reads.begin(), use.reads.end());
            candidates_.insert(candidates_.end(), use.stores.begin(), use.stores.end());
        }
        std::sort(candidates_.begin(), candidates_.end());
        candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
    }

    void checkLine(const Text& line, const SourceLine& origin, const std::string& mainFile) {
        if (toUtf8(origin.file) != mainFile && isIncludeLine(origin.text)) {
            warn(origin, "nested-include", {u"#include"}, false,
                 "include lines inside an included file are not expanded; include the file "
                 "from the main script");
            return;
        }
        CompiledLineUse use = engine_.analyzeCompiledLine(line);
        for (const Text& word : use.bareWords) undeclared(origin, word);
        for (const Text& op : use.textComparisons)
            warn(origin, "text-comparison", {op}, false,
                 inQuotes(op) +
                     " compares numbers only; compare texts with String.compare(a, b), "
                     "which gives true when they are equal");
        if (use.doesNothing)
            warn(origin, "no-effect", {}, false,
                 "this statement does nothing: it is no assignment, step, block line, library "
                 "call (those begin with System., Numeric., String., Form. or Printer.) or exit");
        if (use.assignsInCondition)
            warn(origin, "assignment-in-condition", {u"="}, false,
                 "a single '=' in a condition is an assignment; compare with '=='");
        for (const LibraryCallCheck& check : engine_.checkLibraryCalls(line))
            libraryCall(origin, check);
        for (const Text& name : use.reads)
            if (!assigned_.count(name) && warnedReads_.insert(name).second)
                warn(origin, "read-before-assignment", {name}, true,
                     inQuotes(name) +
                         " is read before anything assigns it: it shows the variable-not-found "
                         "box and counts as empty");
        assigned_.insert(use.stores.begin(), use.stores.end());
    }

    static bool isIncludeLine(const Text& text) {
        std::size_t first = text.find_first_not_of(u" \t");
        return first != Text::npos && text.compare(first, 9, u"#include ") == 0;
    }

    void undeclared(const SourceLine& origin, const Text& word) {
        std::string text = inQuotes(word) +
                           " is no declared name and no variable (a variable ends in its type "
                           "character: $ text, % number, @ boolean)";
        Text suggestion = closest(word, candidates_);
        if (!suggestion.empty()) text += "; did you mean " + inQuotes(suggestion) + "?";
        warn(origin, "undeclared-word", {word}, true, text);
    }

    void libraryCall(const SourceLine& origin, const LibraryCallCheck& check) {
        Text name = functionName(check.callText);
        Text member = name.substr(name.find(u'.') + 1);
        Text library = name.substr(0, name.find(u'.'));
        switch (check.verdict) {
            case CallVerdict::accepted: return;
            case CallVerdict::unknownFunction: {
                std::string text =
                    inQuotes(name) + " is not a function of the " + toUtf8(library) + " library";
                std::vector<Text> known;
                for (const Text& function : MainT::libraryFunctions())
                    known.push_back(functionName(function));
                Text suggestion = closest(name, known);
                if (!suggestion.empty()) text += "; did you mean " + inQuotes(suggestion) + "?";
                warn(origin, "unknown-routine", {name, member}, true, text);
                return;
            }
            case CallVerdict::noRoutine:
                warn(origin, "unknown-routine", {name, member}, true,
                     "the " + toUtf8(library) +
                         " library has no functions: the call does nothing and takes the value "
                         "of the call before it");
                return;
            case CallVerdict::wrongArgumentCount:
                warn(origin, "argument-count", {name, member}, true,
                     inQuotes(name) + " " + argumentCountText(check));
                return;
        }
    }

    void warn(const SourceLine& origin, const char* kind, std::initializer_list<Text> needles,
              bool wholeWord, const std::string& text) {
        if (options_.disabled.count(kind)) return;
        if (auto silenced = silencedOn(origin.text);
            silenced && (silenced->empty() || silenced->count(kind)))
            return;
        findings_.push_back({toUtf8(origin.file), origin.line,
                             columnOf(origin.text, needles, wholeWord), false, false, kind, text});
    }

    MainT& engine_;
    const Options& options_;
    std::vector<Finding> findings_;
    std::vector<Text> candidates_;
    std::set<Text> assigned_;
    std::set<Text> warnedReads_;
};

std::optional<Options> parseOptions(std::vector<std::string> args) {
    Options options;
    if (!takeEncodingOption(args, options.reading) || !takeSetOptions(args, options.setVariables))
        return std::nullopt;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string list;
        if (args[i] == "--disable" && i + 1 < args.size())
            list = args[++i];
        else if (args[i].starts_with("--disable="))
            list = args[i].substr(10);
        else if (args[i].starts_with("-"))
            return std::nullopt;
        else {
            options.files.push_back(args[i]);
            continue;
        }
        std::replace(list.begin(), list.end(), ',', ' ');
        std::size_t start = 0;
        while ((start = list.find_first_not_of(' ', start)) != std::string::npos) {
            std::size_t end = list.find(' ', start);
            std::string name = list.substr(start, end - start);
            if (!isWarningKind(name)) {
                std::cerr << "tandrel: check: unknown warning '" << name << "'\n";
                return std::nullopt;
            }
            options.disabled.insert(name);
            start = end;
        }
    }
    if (options.files.empty()) return std::nullopt;
    return options;
}

void printUsage() {
    std::cerr << kUsage
              << "warnings (turn one off with --disable NAME, or silence a line with "
                 "a comment // check:ignore [NAME...]):\n";
    for (const WarningKind& kind : kWarningKinds)
        std::cerr << "  " << kind.name << std::string(24 - std::string(kind.name).size(), ' ')
                  << kind.summary << "\n";
}

/// FILE:LINE:COLUMN: warning: TEXT [NAME], or error: for what the precompiler refuses;
/// FILE: error: TEXT for a message about a whole file.
void print(const Finding& finding) {
    std::cerr << terminalSafe(finding.file);
    if (finding.line > 0) std::cerr << ":" << finding.line << ":" << finding.column;
    std::cerr << (finding.error  ? ": error: "
                  : finding.note ? ": note: "
                                 : ": warning: ")
              << terminalSafe(finding.text);
    if (!finding.kind.empty()) std::cerr << " [" << finding.kind << "]";
    std::cerr << "\n";
}

}  // namespace

int checkCommand(const Invocation& inv) {
    std::optional<Options> options = parseOptions(inv.args);
    if (!options) {
        printUsage();
        return kExitUsage;
    }
    auto platform = batchPlatform(inv);
    if (!platform) return kExitUsage;
    bool clean = true;
    for (const std::string& file : options->files) {
        if (!acceptScriptFile(file)) return kExitUsage;
        MainT engine(*platform);
        prepareToolEngine(engine, options->reading);
        std::vector<Finding> findings = ScriptCheck(engine, *options).run(file);
        // In the order of the files and lines they are about, each once.
        std::map<std::string, std::size_t> fileOrder;
        for (const Finding& f : findings) fileOrder.emplace(f.file, fileOrder.size());
        std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
            return std::tuple(fileOrder[a.file], a.line, a.column) <
                   std::tuple(fileOrder[b.file], b.line, b.column);
        });
        std::set<std::tuple<std::string, int, int, std::string>> printed;
        for (const Finding& f : findings)
            if (printed.insert({f.file, f.line, f.column, f.text}).second) print(f);
        clean = clean && std::all_of(findings.begin(), findings.end(),
                                     [](const Finding& f) { return f.note; });
    }
    return clean ? kExitOk : kExitRefused;
}

}  // namespace tandrel::cli
