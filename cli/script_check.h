// The linter behind `tandrel check`: what a script's compiled lines show to be almost always a
// mistake, at the lines and columns of the user's own files.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tandrel/engine.h"

namespace tandrel::cli {

/// A kind of warning, with the name that turns it off.
struct WarningKind {
    const char* name;
    const char* summary;
};

/// Every kind of warning, in the order the usage lists them.
const std::vector<WarningKind>& warningKinds();

/// One thing to report, at a line and column of the user's files.
struct Finding {
    std::string file;
    int line = 0;
    /// 1-based, in characters of the line as the engine reads it; 0 when no line is meant.
    int column = 0;
    /// The characters the finding is about from `column` (the word or operator); 0 when it
    /// is about the line as a whole.
    int length = 0;
    bool error = false;
    std::string kind;  // the warning's name; empty for errors and notes
    std::string text;
    /// The name that was likely meant, when the finding suggests one.
    std::string suggestion;
    /// What the source reading converted: neither a warning nor an error.
    bool note = false;
};

/// Precompiles `file` on `engine` and gives what it finds, warnings of the `disabled` kinds
/// left out, in the order found. What the precompiler refuses, and a file it cannot read,
/// are errors (a character that cannot be read at its line and column); what the engine's
/// source reading converted is a note. The variables `assignedBefore` count as assigned before
/// the first line, as `run --set` assigns them.
std::vector<Finding> checkScript(MainT& engine, const std::string& file,
                                 const std::set<std::string>& disabled,
                                 const std::vector<Text>& assignedBefore = {});

}  // namespace tandrel::cli
