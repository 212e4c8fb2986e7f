// The linter behind the check command: each script precompiled with the real precompiler, and
// what is almost always a mistake found in its compiled lines.
#include "script_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "closest_name.h"
#include "posix_file.h"
#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

/// The comment that silences the warnings of its own line: alone it silences all of them,
/// followed by names only those.
constexpr std::u16string_view kSilencer = u"check:ignore";

// The names are matched as plain text with the kind passed to warn, with the disabled set and with
// the names after a silencing comment. A new kind therefore needs the same spelling here and in
// its warn call.
const std::vector<WarningKind> kWarningKinds = {
    {"undeclared-word", "a word that is no declared name, variable, number, keyword or call"},
    {"text-comparison", "texts compared with ==, != or <> in a condition"},
    {"assignment-in-condition", "a single = in a condition"},
    {"unknown-routine", "a library call of a function the library does not have"},
    {"argument-count", "a library call with a number of arguments its function refuses"},
    {"library-off", "a Database or Recordset call while those libraries are off"},
    {"missing-include", "an include file found neither here nor in the include directory"},
    {"nested-include", "an include line inside an included file, which is not expanded"},
    {"read-before-assignment", "a variable read before anything assigns it"},
    {"no-effect", "a statement that does nothing: no assignment, step, block, call or exit"},
};

std::string inQuotes(const Text& text) { return "'" + toUtf8(text) + "'"; }

// A dot is not a word character, so the function name in String.compare stands as a whole word
// after its library's name.
bool isWordCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

/// The 1-based column of the first `needle` outside the string literals of `line` (standing
/// as a whole word when `wholeWord`); 0 when there is none.
int findColumn(const Text& line, std::u16string_view needle, bool wholeWord) {
    bool inLiteral = false;
    // Adding to `i` instead of subtracting from the line's size keeps the unsigned bound right
    // when the needle is longer than the line.
    for (std::size_t i = 0; i + needle.size() <= line.size(); ++i) {
        // The state flips before the comparison, so an opening quote already counts as inside the
        // literal and a closing one as outside. In a$ = "b" + b the whole word b is found at
        // column 12, not at 7.
        if (line[i] == u'"') inLiteral = !inLiteral;
        if (inLiteral || std::u16string_view(line).substr(i, needle.size()) != needle) continue;
        std::size_t after = i + needle.size();
        bool alone = (i == 0 || !isWordCharacter(line[i - 1])) &&
                     (after >= line.size() || !isWordCharacter(line[after]));
        if (!wholeWord || alone) return static_cast<int>(i + 1);
    }
    return 0;
}

/// Where a finding stands on its line: the 1-based column, the length of the text it is
/// about (0 for the line as a whole) and which of the needles was found (-1 for none).
struct Place {
    int column = 1;
    int length = 0;
    int needle = -1;
};

/// The place of the first of `needles` found in `line`, else of its first non-blank
/// character.
Place placeOf(const Text& line, std::initializer_list<Text> needles, bool wholeWord) {
    // Needles are tried in the order given, so an earlier needle wins even when a later one stands
    // further left on the line.
    int index = 0;
    for (const Text& needle : needles) {
        // An empty needle is not searched for, as it would match at once, but it still counts in
        // `index`, which must stay in step with the list of suggestions in warn.
        if (!needle.empty())
            if (int column = findColumn(line, needle, wholeWord))
                return {column, static_cast<int>(needle.size()), index};
        ++index;
    }
    std::size_t first = line.find_first_not_of(u" \t");
    // A blank line has no such character and gets column 1. Needle -1 tells warn that no
    // suggestion belongs to this place.
    return {first == Text::npos ? 1 : static_cast<int>(first + 1), 0, -1};
}

/// The names a line's comment silences: empty optional when it has no silencing comment, an
/// empty set when it silences everything.
std::optional<std::set<std::string>> silencedOn(const Text& line) {
    std::size_t comment = line.find(u"//");
    // The search starts at the line's first "//", so the same words in the code before it silence
    // nothing.
    std::size_t at = comment == Text::npos ? Text::npos : line.find(kSilencer, comment);
    if (at == Text::npos) return std::nullopt;
    std::set<std::string> names;
    std::string rest = toUtf8(line.substr(at + kSilencer.size()));
    // Commas become blanks, so names may be parted by either: "check:ignore no-effect,
    // text-comparison" gives two names. Each word after the silencer counts as a name, a remark
    // too, and then the set is no longer empty and silences only what it names.
    std::replace(rest.begin(), rest.end(), ',', ' ');
    std::size_t start = 0;
    while ((start = rest.find_first_not_of(" \t\r", start)) != std::string::npos) {
        std::size_t end = rest.find_first_of(" \t\r", start);
        // For the last name `end` may be npos; substr then takes the rest, and the next search
        // from npos ends the loop.
        names.insert(rest.substr(start, end - start));
        start = end;
    }
    return names;
}

// With limits 1 and 3 and 4 arguments given this reads "takes 1 to 3 arguments, not 4"; with both
// limits 0 and 2 given, "takes no arguments, not 2". In a range the upper limit decides between
// singular and plural.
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

// Without a "(" find gives npos, and the whole text is the name.
Text functionName(const Text& callText) { return callText.substr(0, callText.find(u'(')); }

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid and later scripts reuse the list.
const NameSuggestions& libraryFunctionSuggestions() {
    static const NameSuggestions suggestions = [] {
        std::vector<Text> names;
        for (const Text& function : libraryFunctions()) names.push_back(functionName(function));
        return NameSuggestions(names);
    }();
    return suggestions;
}

/// The linter of one script: what the precompilation reported and the findings so far.
class ScriptCheck {
public:
    // The engine and the disabled set are kept by reference and must outlive this object, while
    // the assigned names are copied because the set grows. The library switch is read once, here,
    // so the engine must have its settings before the check starts.
    ScriptCheck(MainT& engine, const std::set<std::string>& disabled,
                const std::vector<Text>& assignedBefore)
        : engine_(engine),
          databaseOn_(databaseLibrariesOn(engine)),
          disabled_(disabled),
          assigned_(assignedBefore.begin(), assignedBefore.end()) {}

    // Precompiles the script into a temporary file, reads the compiled lines back and checks each
    // against the source line it came from. Findings come in a fixed order: conversion notes,
    // missing includes, the refusal, then the compiled lines from first to last.
    std::vector<Finding> run(const std::string& file) {
        TemporaryFile compiled(".wj");
        bool written = false;
        try {
            written = engine_.PreCompiler(fromUtf8(file), fromUtf8(compiled.name()));
        } catch (const Failure& failure) {
            // A character that could not be read has a place of its own, possibly in an included
            // file. Any other failure is reported against the script as a whole, with line and
            // column 0.
            const auto& unreadable = lastPrecompilation(engine_).unreadableSource;
            if (unreadable)
                findings_.push_back({toUtf8(unreadable->file), unreadable->problem.line,
                                     unreadable->problem.column, 1, true, "",
                                     unreadable->problem.description, ""});
            else
                findings_.push_back({file, 0, 0, 0, true, "", failure.what(), ""});
            // After a failure there are no compiled lines to check, so the error is the only
            // finding.
            return findings_;
        }
        const PrecompilationReport& report = lastPrecompilation(engine_);
        for (const SourceConversion& conversion : report.conversions) noteConversion(conversion);
        for (const MissingInclude& missing : report.missingIncludes)
            warn(missing.includeLine, "missing-include", {missing.name}, false,
                 "the include file " + inQuotes(missing.name) +
                     " is neither in the current directory nor in the include directory");
        // A refusal does not end the check: the lines that can be read back are still looked at,
        // so their warnings appear beside the error.
        if (!written) refused(file);
        LineList lines;
        engine_.SplitFile(fromUtf8(compiled.name()), lines);
        // This must come before the first checkLine, since undeclared uses the suggestions that
        // are built here.
        collectNames(report, lines);
        // Compiled lines and their origins are paired by index. The shorter list sets the bound,
        // so neither is read past its end.
        std::size_t count = std::min(lines.size(), report.compiledLines.size());
        for (std::size_t i = 0; i < count; ++i) checkLine(lines[i], report.compiledLines[i], file);
        return findings_;
    }

private:
    // One source can give up to three notes. They go straight into the findings and not through
    // warn, so neither the disabled kinds nor a silencing comment affects them.
    void noteConversion(const SourceConversion& c) {
        std::string file = toUtf8(c.file);
        auto note = [&](int line, std::string text) {
            findings_.push_back(
                {file, line, line > 0 ? 1 : 0, 0, false, "", std::move(text), "", true});
        };
        if (c.interpreterLineSkipped) note(1, "the #! line is skipped");
        if (c.fromUtf8)
            note(0,
                 "read as UTF-8 and converted to Windows-1252 (choose with --encoding "
                 "cp1252|utf-8)");
        if (c.lineFeedLines > 0)
            note(0, std::to_string(c.lineFeedLines) +
                        (c.lineFeedLines == 1 ? " line ends" : " lines end") +
                        " with LF alone; read as lines");
    }

    void refused(const std::string& file) {
        std::optional<PrecompilerRefusal> refusal = lastPrecompilerRefusal(engine_);
        // With no refusal recorded, nothing is added.
        if (!refusal) return;
        // A refusal without a file name is laid to the script being checked.
        std::string where = refusal->file.empty() ? file : toUtf8(refusal->file);
        int column = refusal->line > 0 ? 1 : 0;
        // Added directly as an error, so it cannot be disabled or silenced as a warning can.
        findings_.push_back(
            {where, refusal->line, column, 0, true, "", toUtf8(refusal->message), ""});
    }

    /// The names a word may have been meant as: the declared names, the constants and the
    /// variables the script uses.
    void collectNames(const PrecompilationReport& report, const LineList& lines) {
        for (const auto& [name, replacement] : report.names) candidates_.push_back(name);
        for (const auto& [name, value] : report.constants) candidates_.push_back(name);
        // All lines are gone through before any is checked, so a misspelt word can also be matched
        // to a variable that first appears further down.
        for (const Text& line : lines) {
            CompiledLineUse use = analyzeCompiledLine(line);
            candidates_.insert(candidates_.end(), use.reads.begin(), use.reads.end());
            candidates_.insert(candidates_.end(), use.stores.begin(), use.stores.end());
        }
        // unique drops only neighbouring duplicates, so the names have to be sorted first.
        std::sort(candidates_.begin(), candidates_.end());
        candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
        suggestions_.emplace(candidates_);
    }

    // Checks one compiled line and reports at its origin. Lines must come in compiled order,
    // because the variables stored by each one count as assigned for those after it.
    void checkLine(const Text& line, const SourceLine& origin, const std::string& mainFile) {
        // The origin's file is compared as text with the name given to run. An include line from
        // any other file gets this one warning and no further checks.
        if (toUtf8(origin.file) != mainFile && isIncludeLine(origin.text)) {
            warn(origin, "nested-include", {u"#include"}, false,
                 "include lines inside an included file are not expanded; include the file "
                 "from the main script");
            return;
        }
        CompiledLineUse use = analyzeCompiledLine(line);
        for (const Text& word : use.bareWords) undeclared(origin, word);
        for (const Text& op : use.textComparisons)
            warn(origin, "text-comparison", {op}, false,
                 inQuotes(op) +
                     " compares numbers only; compare texts with String.compare(a, b), "
                     "which gives true when they are equal");
        if (use.doesNothing) noEffect(origin, line);
        if (use.assignsInCondition)
            warn(origin, "assignment-in-condition", {u"="}, false,
                 "a single '=' in a condition is an assignment; compare with '=='");
        for (const LibraryCallCheck& check : checkLibraryCalls(line, databaseOn_))
            libraryCall(origin, check);
        // Reads are checked before this line's stores are added, so a variable that a line both
        // reads and assigns for the first time is still reported. Each name is tried once per
        // script, and it is marked before warn looks at the silencers: a first read that is
        // silenced is not followed by a warning at the next one.
        for (const Text& name : use.reads)
            if (!assigned_.count(name) && warnedReads_.insert(name).second)
                warn(origin, "read-before-assignment", {name}, true,
                     inQuotes(name) +
                         " is read before anything assigns it: it shows the variable-not-found "
                         "box and counts as empty");
        // Order in the compiled lines is what counts, not the path a run takes: an assignment
        // inside a block also covers the reads below that block.
        assigned_.insert(use.stores.begin(), use.stores.end());
    }

    /// A line the executor passes over. The one made of a step after "then" gets its own
    /// words: there the step is read as "+1" or "-1" in an expression, which is the usual
    /// surprise.
    void noEffect(const SourceLine& origin, const Text& line) {
        std::size_t then = origin.text.find(u" then ");
        // The compiled ending alone is not enough, since the user may have written +1 in full; the
        // source must also show ++ or -- after its "then".
        bool step = then != Text::npos && (line.ends_with(u"+1") || line.ends_with(u"-1")) &&
                    (origin.text.find(u"++", then) != Text::npos ||
                     origin.text.find(u"--", then) != Text::npos);
        if (step) {
            // Dropping the two-character ending leaves the variable: for "if a% == 1 then n%++"
            // the compiled n%+1 gives n%, and the advice becomes "then n% = n% + 1".
            Text name = line.substr(0, line.size() - 2);
            std::string sign = line.ends_with(u"+1") ? "+" : "-";
            warn(origin, "no-effect", {u"++", u"--"}, false,
                 "this step does nothing: after 'then' a step is read as the expression " +
                     inQuotes(line) + ", whose value is dropped; write 'then " + toUtf8(name) +
                     " = " + toUtf8(name) + " " + sign +
                     " 1', or put the step on a line of its "
                     "own inside an if block");
            return;
        }
        warn(origin, "no-effect", {}, false,
             "this statement does nothing: it is no assignment, step, block line, library call "
             "(those begin with System., Numeric., String., Form. or Printer.) or exit, so its "
             "value is worked out and dropped; assign it (name = ...) or remove the line");
    }

    static bool isIncludeLine(const Text& text) {
        std::size_t first = text.find_first_not_of(u" \t");
        // Nine is the length of "#include " with its blank, so a longer word that merely begins
        // the same way does not count. A blank line is no include line.
        return first != Text::npos && text.compare(first, 9, u"#include ") == 0;
    }

    void undeclared(const SourceLine& origin, const Text& word) {
        std::string text = inQuotes(word) +
                           " is no declared name and no variable (a variable ends in its type "
                           "character: $ text, % number, @ boolean)";
        // try_emplace adds an empty entry for a new word and leaves a known one alone, so the
        // search runs once per word and a word without a close name is remembered too.
        auto [known, added] = suggested_.try_emplace(word);
        if (added) known->second = suggestions_->closestTo(word);
        const Text& suggestion = known->second;
        if (!suggestion.empty()) text += "; did you mean " + inQuotes(suggestion) + "?";
        // The suggestion is passed even when empty; the finding then simply carries none.
        warn(origin, "undeclared-word", {word}, true, text, {suggestion});
    }

    void libraryCall(const SourceLine& origin, const LibraryCallCheck& check) {
        // For String.compare(a$, b$) the name is String.compare, the member compare and the
        // library String.
        Text name = functionName(check.callText);
        Text member = name.substr(name.find(u'.') + 1);
        Text library = name.substr(0, name.find(u'.'));
        // Every verdict but `accepted` leads to one warning. Each looks for the whole name on the
        // user's line first and falls back to the member alone.
        switch (check.verdict) {
            case CallVerdict::accepted: return;
            case CallVerdict::unknownFunction: {
                std::string text =
                    inQuotes(name) + " is not a function of the " + toUtf8(library) + " library";
                Text suggestion = libraryFunctionSuggestions().closestTo(name);
                if (!suggestion.empty()) text += "; did you mean " + inQuotes(suggestion) + "?";
                // The suggestion takes the place of what was found: the whole name, or the
                // function's name after its library's.
                Text suggestedMember = suggestion.substr(suggestion.find(u'.') + 1);
                // Both lists run in the same order, so the replacement fits the text that was
                // found: a full name for a full name, a member for a member. With no close name
                // both suggestions are empty.
                warn(origin, "unknown-routine", {name, member}, true, text,
                     {suggestion, suggestedMember});
                return;
            }
            case CallVerdict::noRoutine:
                warn(origin, "unknown-routine", {name, member}, true,
                     "the " + toUtf8(library) +
                         " library has no functions: the call does nothing and takes the value "
                         "of the call before it");
                return;
            case CallVerdict::libraryOff:
                warn(origin, "library-off", {name, member}, true,
                     "the " + toUtf8(library) +
                         " library is off: the call does nothing and takes the value of the call "
                         "before it; turn it on with --enable database or Database=on in section "
                         "[Libraries] of the settings");
                return;
            case CallVerdict::wrongArgumentCount:
                warn(origin, "argument-count", {name, member}, true,
                     inQuotes(name) + " " + argumentCountText(check));
                return;
        }
    }

    /// Reports `text` at the first of `needles` on the origin's line; `suggestions` are the
    /// names likely meant in place of each needle (none when empty).
    void warn(const SourceLine& origin, const char* kind, std::initializer_list<Text> needles,
              bool wholeWord, const std::string& text,
              std::initializer_list<Text> suggestions = {}) {
        // The one way a warning gets into the findings, so disabling and silencing apply to all
        // kinds alike.
        if (disabled_.count(kind)) return;
        // The comment is looked for on the user's source line, not on the compiled one. A set
        // without names silences each kind, otherwise only the kinds named in it.
        if (auto silenced = silencedOn(origin.text);
            silenced && (silenced->empty() || silenced->count(kind)))
            return;
        Place place = placeOf(origin.text, needles, wholeWord);
        std::string suggestion;
        // Needle -1 is ruled out before the cast to unsigned. A list of suggestions shorter than
        // the needles, or an empty one, leaves the finding without a suggestion.
        if (place.needle >= 0 && static_cast<std::size_t>(place.needle) < suggestions.size())
            suggestion = toUtf8(suggestions.begin()[place.needle]);
        findings_.push_back({toUtf8(origin.file), origin.line, place.column, place.length, false,
                             kind, text, suggestion});
    }

    // Besides compiling, the engine holds the report and the refusal of its last precompilation,
    // which run reads back; no other script may be precompiled on it in between.
    MainT& engine_;
    /// Whether the engine runs the Database and Recordset calls, which are checked as it runs them.
    bool databaseOn_;
    const std::set<std::string>& disabled_;
    std::vector<Finding> findings_;
    std::vector<Text> candidates_;
    // Empty until collectNames has gathered the candidates it is built from.
    std::optional<NameSuggestions> suggestions_;
    /// The suggestion for each undeclared word met so far: a word is looked up once.
    std::map<Text, Text> suggested_;
    // Starts with the variables assigned before the script and grows line by line in checkLine.
    std::set<Text> assigned_;
    // Names already tried for read-before-assignment, so that a variable read on many lines is not
    // reported on each.
    std::set<Text> warnedReads_;
};

}  // namespace

const std::vector<WarningKind>& warningKinds() { return kWarningKinds; }

std::vector<Finding> checkScript(MainT& engine, const std::string& file,
                                 const std::set<std::string>& disabled,
                                 const std::vector<Text>& assignedBefore) {
    // A new ScriptCheck for each call keeps the findings, candidates and assigned names of one
    // script out of the next.
    return ScriptCheck(engine, disabled, assignedBefore).run(file);
}

}  // namespace tandrel::cli
