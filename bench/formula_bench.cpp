// Speed of the formula evaluator and the parenthesis resolution, short and long inputs.
#include <benchmark/benchmark.h>

#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

// `start`, then `piece` `times` times, then `end`.
Text repeated(const Text& start, const Text& piece, std::size_t times, const Text& end) {
    // With `start` "1", `piece` "+1" and 3 passes the result is "1+1+1+1"; a `times` of zero
    // leaves `start` and `end` joined.
    Text out = start;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out += end;
}

void evalFormula(benchmark::State& state, const Text& formula) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    // The engine is built once outside the loop, so only EvalEQ is timed.
    for (auto _ : state) benchmark::DoNotOptimize(engine.EvalEQ(formula));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(formula.size() * sizeof(char16_t)));
}

void resolveLine(benchmark::State& state, const Text& line) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    for (auto _ : state) {
        // Resolve may rewrite the text it is given, so each pass starts from a fresh copy, and
        // making that copy is part of the measured time.
        Text copy = line;
        benchmark::DoNotOptimize(engine.Resolve(copy));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(line.size() * sizeof(char16_t)));
}

BENCHMARK_CAPTURE(evalFormula, short_arithmetic, Text(u"2+3*4-1/8"));
BENCHMARK_CAPTURE(evalFormula, short_logic, Text(u"1<2 and not 3>=4 or 0"));
BENCHMARK_CAPTURE(evalFormula, long_sum, repeated(u"1", u"+1", 16000, u""));
// Each piece ends in "==" and takes its right side from the start of the next, so the closing "1"
// completes the last comparison.
BENCHMARK_CAPTURE(evalFormula, long_mixed, repeated(u"", u"2*3+4/2-1|3==", 2500, u"1"));
BENCHMARK_CAPTURE(resolveLine, short_nested, Text(u"2*(3+(4-1))"));
// Two repeats instead of 400 would give "(1+2)*(3-(1+2)*(3-4))": the inner call supplies one ")"
// for each "(3-" left open.
BENCHMARK_CAPTURE(resolveLine, many_distinct_groups,
                  repeated(u"", u"(1+2)*(3-", 400, repeated(u"4", u")", 400, u"")));
BENCHMARK_CAPTURE(resolveLine, many_identical_groups, repeated(u"", u"(1+2)*", 4000, u"1"));
BENCHMARK_CAPTURE(resolveLine, deep_nesting,
                  repeated(u"", u"(", 2000, repeated(u"7", u")", 2000, u"")));

}  // namespace
}  // namespace tandrel
