// What the tool hands a script before it runs: its command-line arguments and --set variables.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tandrel/value.h"

namespace tandrel::cli {

/// The properties a script reads its command line from: System.argc, the number of
/// arguments; System.arg0, the script as the command line names it; System.arg1,
/// System.arg2, ... each argument as a text. A property reference needs nothing new of the
/// language, and a name the script uses for its own variables cannot clash with them.
inline constexpr char16_t kArgumentCountProperty[] = u"System.argc";
inline constexpr char16_t kArgumentProperty[] = u"System.arg";

/// Takes every --set NAME=VALUE (or --set=NAME=VALUE) out of `args`, wherever it stands, into
/// `variables`, as the store keeps them: a text variable (NAME$) gets VALUE as a text, a number
/// variable (NAME%) a decimal number, a boolean one (NAME@) true, false, -1, 1 or 0. False after
/// printing the problem on standard error.
bool takeSetOptions(std::vector<std::string>& args, std::vector<NamedValue>& variables);

/// The argument properties of `script` started with `arguments`; empty after printing the
/// problem on standard error (a script's texts cannot hold a double quote).
std::optional<std::vector<NamedValue>> argumentProperties(
    const std::string& script, const std::vector<std::string>& arguments);

}  // namespace tandrel::cli
