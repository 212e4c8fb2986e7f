// The trace of run and runc: executed lines as FILE:LINE: statement, and the values stored.
#include "trace.h"

#include <charconv>
#include <iostream>

#include "commands.h"

namespace tandrel::cli {

// Without the option, `lines` keeps what the caller put in it. A number counts only after "=": in
// "--trace 5" the 5 stays in `args` as an ordinary argument.
bool takeTraceOption(std::vector<std::string>& args, std::optional<std::uint64_t>& lines) {
    for (std::size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        if (arg == "--trace") {
            lines = kDefaultTraceLines;
        } else if (arg.starts_with("--trace=")) {
            std::uint64_t n = 0;
            const char* first = arg.data() + 8;
            const char* last = arg.data() + arg.size();
            auto [end, error] = std::from_chars(first, last, n);
            // Refuses an empty number, 0, a sign, a value too large for 64 bits, and trailing
            // text: for "12x" the parse stops at x, before `last`.
            if (error != std::errc() || end != last || first == last || n == 0) {
                std::cerr << "tandrel: --trace=N needs a whole number of lines above 0\n";
                return false;
            }
            lines = n;
        } else {
            ++i;
            continue;
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}

Tracer::Tracer(MainT& engine, std::uint64_t limit, std::optional<Text> compiledFile)
    : engine_(engine), limit_(limit), compiledFile_(std::move(compiledFile)) {}

void Tracer::lineStarts(std::size_t index, const Text& line) {
    if (line.empty()) return;  // the loader trims lines: an empty one does nothing
    // Tested before printing, so with a limit of 2 the notice comes at the third non-empty line,
    // and a script of exactly two such lines ends without it.
    if (printed_ == limit_) {
        std::cerr << "tandrel: trace: " << limit_
                  << " lines traced; the script goes on without trace\n";
        // Takes the observer off the engine, which also ends the printing of stored values.
        setExecutionObserver(engine_, nullptr);
        return;
    }
    ++printed_;
    std::string place;
    std::string statement;
    const std::vector<SourceLine>& origins = lastPrecompilation(engine_).compiledLines;
    // A compiled line beyond the recorded origins falls to the other branch, where the file name
    // is empty if no compiled file was given.
    if (!compiledFile_ && index < origins.size()) {
        place = toUtf8(origins[index].file) + ":" + std::to_string(origins[index].line);
        statement = toUtf8(origins[index].text);
    } else {
        place = toUtf8(compiledFile_.value_or(Text())) + ":" + std::to_string(index + 1);
        statement = toUtf8(line);
    }
    std::cerr << terminalSafe(place + ": " + trimmedBlanks(statement)) + "\n";
}

// Stored values do not count toward the limit.
void Tracer::stored(const Text& target, const Text& text) {
    std::cerr << "    " + terminalSafe(toUtf8(target) + " = " + toUtf8(text)) + "\n";
}

}  // namespace tandrel::cli
