// Benchmarks of the statement executor: long while loops with step lines and nested blocks.
#include <benchmark/benchmark.h>

#include <string>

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

BENCHMARK(BM_WhileLoopWithStep)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileLoopWithIf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tandrel
