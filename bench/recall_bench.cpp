// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one step recall, the work of every step change while editing or playing:
// seven channels applied, each sending the whole frame up to the driven scanner's last
// channel, so slot 1's place decides the figure.

#include <benchmark/benchmark.h>

#include "differing_steps.h"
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
    bench::StoreDifferingStep2(program);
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
