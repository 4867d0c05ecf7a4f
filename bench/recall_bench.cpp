// Cost of one step recall, the work of every step change while editing or playing:
// seven channels applied, each sending the whole frame up to the driven scanner's last
// channel, so slot 1's place decides the figure.

#include <benchmark/benchmark.h>

#include "dmx/memory_dmx.h"
#include "null_host.h"
#include "shell/program.h"

namespace {

using namespace lumiroute;

using bench::NullHost;

void BM_RecallStep(benchmark::State& state) {
    MemoryDmx dmx;
    NullHost host;
    Program program{dmx, host};
    program.Initialiesierung();
    program.Output.PlaceSlot(1, state.range(0));
    // Two steps that differ in every channel, so that each recall changes every value
    // and every label instead of rewriting what is already there.
    LiveValuesRecord other = program.Output.LiveValues;
    for (int k = 0; k < kChannelsPerScanner; ++k) other[k] = static_cast<std::uint8_t>(other[k] / 2 + 1);
    program.Show.StoreStep(2, 1, 2500, other);
    std::uint8_t step = 1;
    for (auto _ : state) {
        program.State.CurStep = step;
        program.Recall.RecallStep();
        step = static_cast<std::uint8_t>(3 - step);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecallStep)->Arg(1)->Arg(416);

}  // namespace

BENCHMARK_MAIN();
