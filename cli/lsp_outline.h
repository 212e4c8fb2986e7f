// What the language server reads from a document's own lines, by the precompiler's rules:
// the declared names, constants and aliases, the blocks and block comments, the include
// names, and the words standing at a position.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp_document.h"

namespace tandrel::cli {

/// A range of one line: its 0-based line and the UTF-16 offsets of its start and end.
struct LineRange {
    int line = 0;
    int start = 0;
    int end = 0;
};

/// A name a line gives: a declared variable, a constant or an object alias.
struct ScriptName {
    enum Kind { declared, constant, alias };
    Kind kind = declared;
    /// The name as later lines write it: a declared name without its type character.
    std::string name;
    /// A declared name with its type character, a constant's value text, an alias's kind.
    std::string meaning;
    /// Where the name stands on its declaring line.
    LineRange where;
    /// For an alias of kind Form, its window's number (1 for the first); else 0.
    int window = 0;
};

/// A block of lines: an if or while block from its first line to its closing one, or a block
/// comment.
struct LineBlock {
    int firstLine = 0;
    int lastLine = 0;
    bool comment = false;
};

/// A file name of an include line, where it stands.
struct IncludeName {
    std::string name;
    LineRange where;
};

/// What the lines of a document give.
struct DocumentOutline {
    std::vector<ScriptName> names;
    std::vector<LineBlock> blocks;
    std::vector<IncludeName> includes;
    /// For each line, whether it lies inside a block comment (dropped by the precompiler).
    std::vector<bool> commentedOut;
};

/// Reads the outline of `lines`.
DocumentOutline outlineOf(const std::vector<std::string_view>& lines);

/// The word of `line` that `character` stands in or just after: letters, digits and "_",
/// with a type character after it and, when `dotted`, the words joined to it by "." before
/// it (String.mid). Nothing outside a word.
std::optional<std::pair<std::string, LineRange>> wordAt(std::string_view line, int lineIndex,
                                                        int character, bool dotted);

/// Every place of `lines` where one of `words` stands as a whole word outside string literals
/// and comments.
std::vector<LineRange> occurrences(const std::vector<std::string_view>& lines,
                                   const DocumentOutline& outline,
                                   const std::vector<std::string>& words);

/// The name `word` stands for in `outline`: a declared name (written with or without its type
/// character), a constant or an alias.
const ScriptName* findName(const DocumentOutline& outline, const std::string& word);

}  // namespace tandrel::cli
