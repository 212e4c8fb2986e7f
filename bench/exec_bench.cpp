// Benchmarks of the statement executor: long while loops with step lines and nested blocks,
// and the loops of the workloads with prepared execution on and with the text path alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "recording_platform.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

Text text(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }

Text blockLine(const char* keyword, const std::string& rest) {
    return text(keyword) + u'\u2039' + u'1' + u'\u203A' + text(rest);
}

// A while loop of `passes` passes: a step line and a comparison on every pass.
LineList countingLoop(long passes) {
    return {u"i% << 0", blockLine("while", " (i%<" + std::to_string(passes) + ")"), u"i%++",
            blockLine("loop", "")};
}

// The same loop with an if block in its body, found again on every pass.
LineList loopWithIf(long passes) {
    return {u"i% << 0",
            u"n% << 0",
            blockLine("while", " (i%<" + std::to_string(passes) + ")"),
            u"i%++",
            blockLine("if", " (i%>0)"),
            u"n%++",
            blockLine("endif", ""),
            blockLine("loop", "")};
}

void runLoop(benchmark::State& state, LineList (*script)(long)) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    LineList lines = script(state.range(0));
    for (auto _ : state) engine.Exec(lines, false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WhileLoopWithStep(benchmark::State& state) { runLoop(state, countingLoop); }
void BM_WhileLoopWithIf(benchmark::State& state) { runLoop(state, loopWithIf); }

// The loop bodies of the workloads (bench/workloads), compiled; the loop counts `i%` to the
// benchmark's pass count.
const std::vector<std::vector<Text>> kLoopBodies = {
    {u"i%++"},                                         // counter
    {u"i%++", u"s% << s%+(((i%*7)|1000)-(i%|13))*2"},  // arithmetic
    {u"i%++", u"t% << i%/3"},                          // fractions
    {u"i%++",
     u"t$ << \u01921\u00A3String.mid(\"abcdefghij\" \u00E6,\u00D8 (i%|5)+1 \u00E6,\u00D8 "
     u"3)\u01921\u00A3 & \"-\" & i%",
     u"n% << n%+\u01922\u00A3String.length(t$)\u01922\u00A3"},  // text_functions
};

// Runs loop body `range(0)` for `range(1)` passes, prepared when `range(2)` is 1.
void BM_PreparedLoop(benchmark::State& state) {
    testing::RecordingPlatform platform;
    MainT engine(platform);
    stateOf(engine).preparedExecution = state.range(2) == 1;
    LineList lines = {u"i% << 0", u"s% << 0", u"n% << 0",
                      blockLine("while", " (i%<" + std::to_string(state.range(1)) + ")")};
    const auto& body = kLoopBodies.at(static_cast<std::size_t>(state.range(0)));
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(blockLine("loop", ""));
    for (auto _ : state) engine.Exec(lines, false);
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

BENCHMARK(BM_PreparedLoop)
    ->ArgNames({"loop", "passes", "prepared"})
    ->ArgsProduct({{0, 1, 2, 3}, {20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileLoopWithStep)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileLoopWithIf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tandrel
