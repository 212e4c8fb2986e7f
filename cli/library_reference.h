// What the language reference says about each library routine, for the language server.
#pragma once

#include <vector>

namespace tandrel::cli {

/// One library routine as the reference describes it.
struct RoutineReference {
    /// "String.mid"; window routines under "Form.".
    const char* name;
    /// Its written forms, one a line: "String.mid(text, start, length)".
    const char* signatures;
    /// The reference's text about it (plain text with code in backquotes), paragraphs
    /// separated by blank lines.
    const char* text;
    int minArgs;
    int maxArgs;
};

/// Every routine of the reference's library tables, in the reference's order. The build
/// writes them from docs/reference.md, so they say what the reference says.
const std::vector<RoutineReference>& libraryReference();

}  // namespace tandrel::cli
