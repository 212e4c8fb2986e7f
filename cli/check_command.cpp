// The check command: the linter's findings for each script, as FILE:LINE:COLUMN: warning: TEXT.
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
#include "script_arguments.h"
#include "script_check.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

// Lints the named scripts one after another, each on an engine of its own over one shared
// platform, and prints the findings to standard error. The arguments first become an Options
// value; checkScript then returns the findings of a file, which are sorted, freed of repeats and
// printed before the next file starts. The exit status is kExitOk only when every finding is a
// note, so a single warning or error in one file decides the result for the whole run.
constexpr const char* kUsage =
    "usage: tandrel check [--disable NAME[,NAME...]] [--encoding cp1252|utf-8] "
    "[--set NAME=VALUE]... FILE.wccj...\n";

bool isWarningKind(const std::string& name) {
    const std::vector<WarningKind>& kinds = warningKinds();
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](const WarningKind& kind) { return name == kind.name; });
}

struct Options {
    std::set<std::string> disabled;
    std::vector<std::string> files;
    SourceReading reading = kEditorSourceReading;
    /// The variables of --set, which a run would assign before the first line.
    std::vector<Text> assignedBefore;
};

// Empty means a usage error. --encoding and --set are taken out first, since the loop below
// refuses every dashed argument other than --disable.
std::optional<Options> parseOptions(std::vector<std::string> args) {
    Options options;
    std::vector<NamedValue> setVariables;
    if (!takeEncodingOption(args, options.reading) || !takeSetOptions(args, setVariables))
        return std::nullopt;
    for (const NamedValue& variable : setVariables) options.assignedBefore.push_back(variable.name);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string list;
        // A --disable at the very end has no list to take, so it falls through to the dash test
        // and is refused.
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
        // With commas turned into spaces either one separates names, and runs of them are skipped:
        // "a,,b" gives a and b, and an empty list disables nothing.
        std::replace(list.begin(), list.end(), ',', ' ');
        std::size_t start = 0;
        while ((start = list.find_first_not_of(' ', start)) != std::string::npos) {
            std::size_t end = list.find(' ', start);
            // For the last name `end` is npos: substr stops at the end of the list, and the next
            // search from npos finds nothing, which ends the loop.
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
    // A kind's name may have at most 24 characters: the padding is an unsigned subtraction, which
    // would wrap to a huge count for a longer one.
    for (const WarningKind& kind : warningKinds())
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
        // An unacceptable file ends the whole command: findings of earlier files are already
        // printed, later files are not looked at.
        if (!acceptScriptFile(file)) return kExitUsage;
        MainT engine(*platform);
        prepareToolEngine(engine, options->reading, inv.databaseEnabled);
        std::vector<Finding> findings =
            checkScript(engine, file, options->disabled, options->assignedBefore);
        // In the order of the files and lines they are about, each once.
        std::map<std::string, std::size_t> fileOrder;
        // Files are numbered by first appearance, as emplace leaves an existing entry alone:
        // findings in a, b, a give a 0 and b 1.
        for (const Finding& f : findings) fileOrder.emplace(f.file, fileOrder.size());
        // Stable, so findings at the same position keep the order in which checkScript gave them.
        std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
            return std::tuple(fileOrder[a.file], a.line, a.column) <
                   std::tuple(fileOrder[b.file], b.line, b.column);
        });
        // The kind is not part of the key: of two findings with the same place and text, only the
        // first is printed.
        std::set<std::tuple<std::string, int, int, std::string>> printed;
        for (const Finding& f : findings)
            if (printed.insert({f.file, f.line, f.column, f.text}).second) print(f);
        clean = clean && std::all_of(findings.begin(), findings.end(),
                                     [](const Finding& f) { return f.note; });
    }
    return clean ? kExitOk : kExitRefused;
}

}  // namespace tandrel::cli
