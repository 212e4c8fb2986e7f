// What `tandrel check` finds in a script, with the real precompiler: shared by the check
// command and the language server.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tandrel/engine.h"

namespace tandrel::cli {

/// A warning that the check can give, with the name that turns it off.
struct WarningKind {
    const char* name;
    const char* summary;
};

/// Every warning kind, in the order `tandrel check` lists them.
const std::vector<WarningKind>& warningKinds();
/// Whether `name` names a warning kind.
bool isWarningKind(const std::string& name);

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
    std::string kind;  // the warning's name; empty for errors
    std::string text;
    /// The name that was likely meant, when the finding suggests one.
    std::string suggestion;
};

/// Precompiles `file` on `engine` and gives what is almost always a mistake in it, leaving out
/// the warnings named in `disabled` and those a line's silencing comment names, in the order
/// they were found.
std::vector<Finding> checkScript(MainT& engine, const std::string& file,
                                 const std::set<std::string>& disabled);

}  // namespace tandrel::cli
