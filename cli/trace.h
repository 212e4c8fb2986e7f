// The --trace option of run and runc: each executed line and each stored value on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tandrel/engine.h"

namespace tandrel::cli {

/// The lines a bare --trace prints before it stops: more than a person reads line by line,
/// few enough that a long loop does not bury the terminal. --trace=N asks for N.
constexpr std::uint64_t kDefaultTraceLines = 10000;

/// Takes --trace or --trace=N out of `args`, wherever it stands: the number of lines to print,
/// or empty when the option is absent. False after printing the problem on standard error.
bool takeTraceOption(std::vector<std::string>& args, std::optional<std::uint64_t>& lines);

/// Prints every line the executor runs as FILE:LINE: statement (a while line again before
/// each later test of its condition) and, after each assignment or step, the stored value
/// indented on its own line. After `limit` lines it says so once and lets the script go on
/// untraced.
class Tracer : public ExecutionObserver {
public:
    /// For `Run` the place of a compiled line is the user's line that made it, taken from the
    /// engine's latest precompilation; with `compiledFile` (for `RunC`) it is that file's own
    /// line.
    Tracer(MainT& engine, std::uint64_t limit, std::optional<Text> compiledFile);

    void lineStarts(std::size_t index, const Text& line) override;
    void stored(const Text& target, const Text& text) override;

private:
    MainT& engine_;
    std::uint64_t limit_;
    std::uint64_t printed_ = 0;
    std::optional<Text> compiledFile_;
};

}  // namespace tandrel::cli
