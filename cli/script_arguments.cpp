// The --set option and the argument properties, checked before any script runs.
#include "script_arguments.h"

#include <iostream>

#include "commands.h"

namespace tandrel::cli {
namespace {

/// A text as a script stores it: between double quotes, which no text literal can hold.
std::optional<Text> quotedText(const std::string& utf8) {
    // A quote is refused rather than escaped: takeSetOptions and argumentProperties both turn the
    // empty result into a message on standard error.
    if (utf8.find('"') != std::string::npos) return std::nullopt;
    // An empty value still becomes a text, the two quotes with nothing between them.
    return u"\"" + fromUtf8(utf8) + u"\"";
}

/// Whether `text` is a decimal number as scripts write them: an optional "-", digits with at
/// most one "." among or before them.
bool isDecimalNumber(const std::string& text) {
    std::size_t digits = 0;
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '-' && i == 0) continue;
        // Only the first point is skipped. A second one falls through to the digit test below,
        // which refuses it, so "1.2.3" fails at its second point.
        if (c == '.' && ++points == 1) continue;
        if (c < '0' || c > '9') return false;
        ++digits;
    }
    // "-", "." and an empty text come through the loop without a digit and are refused here.
    return digits > 0;
}

// The spelling is exact, so "True" is refused. The stored forms are -1 and 0, without the quotes a
// text has.
std::optional<Text> booleanText(const std::string& text) {
    if (text == "true" || text == "-1" || text == "1") return Text(u"-1");
    if (text == "false" || text == "0") return Text(u"0");
    return std::nullopt;
}

// Plain ASCII ranges, so no byte of a multi-byte UTF-8 character passes in a name.
bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

/// The stored text of a --set NAME=VALUE, or empty after printing why not.
std::optional<NamedValue> setting(const std::string& option) {
    // The first "=" splits the option, so the value may hold more of them: a$=x=y sets a$ to x=y.
    std::size_t equals = option.find('=');
    std::string name = option.substr(0, equals);
    char type = name.empty() ? '\0' : name.back();
    // At least one character must stand before the type character, and the first may not be a
    // digit.
    bool validName = name.size() > 1 && !(name[0] >= '0' && name[0] <= '9');
    // The last character is left out here, since it is the type character tested below.
    for (std::size_t i = 0; validName && i + 1 < name.size(); ++i)
        validName = isNameCharacter(name[i]);
    // Without an "=" the function ends here; the value's substr below counts on it having been
    // found.
    if (equals == std::string::npos || !validName || (type != '$' && type != '%' && type != '@')) {
        std::cerr << "tandrel: --set needs NAME=VALUE, NAME a variable with its type character "
                     "($ text, % number, @ boolean): "
                  << terminalSafe(option) << "\n";
        return std::nullopt;
    }
    std::string value = option.substr(equals + 1);
    std::optional<Text> stored;
    const char* wanted = "";
    if (type == '$') {
        stored = quotedText(value);
        wanted = "a text without double quotes";
    } else if (type == '%') {
        if (isDecimalNumber(value)) stored = fromUtf8(value);
        wanted = "a decimal number such as 12 or -0.5";
    } else {
        stored = booleanText(value);
        wanted = "true, false, -1, 1 or 0";
    }
    if (!stored) {
        std::cerr << "tandrel: --set " << terminalSafe(name) << " needs " << wanted << ": "
                  << terminalSafe(value) << "\n";
        return std::nullopt;
    }
    // The name keeps its type character: count%=12 gives the name count% with the value 12.
    return NamedValue{fromUtf8(name), Value(*stored)};
}

}  // namespace

bool takeSetOptions(std::vector<std::string>& args, std::vector<NamedValue>& variables) {
    for (std::size_t i = 0; i < args.size();) {
        std::size_t taken = 0;
        std::string option;
        if (args[i] == "--set" && i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, even when it begins
            // with "-".
            taken = 2;
            option = args[i + 1];
        } else if (args[i].starts_with("--set=")) {
            taken = 1;
            option = args[i].substr(6);
        } else if (args[i] == "--set") {
            std::cerr << "tandrel: --set needs NAME=VALUE\n";
            return false;
        } else {
            ++i;
            continue;
        }
        std::optional<NamedValue> variable = setting(option);
        // Settings read before the bad one stay in `variables` and are already gone from `args`.
        if (!variable) return false;
        variables.push_back(std::move(*variable));
        // `i` stays where it is, because the erase moves the next argument into its place.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

std::optional<std::vector<NamedValue>> argumentProperties(
    const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<NamedValue> properties;
    properties.push_back(
        {kArgumentCountProperty, Value(fromUtf8(std::to_string(arguments.size())))});
    // Place 0 is the script itself, so the loop runs once more than there are arguments: two
    // arguments give a count of 2 and the properties arg0, arg1 and arg2.
    for (std::size_t k = 0; k <= arguments.size(); ++k) {
        const std::string& argument = k == 0 ? script : arguments[k - 1];
        std::optional<Text> text = quotedText(argument);
        if (!text) {
            std::cerr << "tandrel: argument " << k << " holds a double quote, which a script's "
                      << "texts cannot hold: " << terminalSafe(argument) << "\n";
            return std::nullopt;
        }
        properties.push_back({kArgumentProperty + fromUtf8(std::to_string(k)), Value(*text)});
    }
    return properties;
}

}  // namespace tandrel::cli
