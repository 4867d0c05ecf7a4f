// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the live output's hot path: one Apply sends the whole frame up to the
// driven scanner's last channel, one library call per channel.

#include <benchmark/benchmark.h>

#include "dmx/memory_dmx.h"
#include "null_host.h"
#include "shell/program.h"

namespace {

using namespace lumiroute;

using bench::NullHost;

// A started program over the memory backend with slot 1 at `start`.
struct Started {
    explicit Started(int start) {
        program.Initialiesierung();
        program.Output.PlaceSlot(1, start);
    }
    MemoryDmx dmx;
    NullHost host;
    Program program{dmx, host};
};

void BM_ApplyPan(benchmark::State& state) {
    Started started(static_cast<int>(state.range(0)));
    Program& program = started.program;
    std::uint8_t pan = 0;
    for (auto _ : state) {
        program.Output.LiveValues.Pan = pan++;
        program.Output.ApplyPan();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyPan)->Arg(1)->Arg(416);

// One event as the operator makes it: the apply, then the end of the event.
void BM_ApplyPanEvent(benchmark::State& state) {
    Started started(static_cast<int>(state.range(0)));
    Program& program = started.program;
    std::uint8_t pan = 0;
    for (auto _ : state) {
        program.Input([&] {
            program.Output.LiveValues.Pan = pan++;
            program.Output.ApplyPan();
        });
    }
}
BENCHMARK(BM_ApplyPanEvent)->Arg(1)->Arg(416);

// One pointer move on the pad while dragging: pan and tilt, two whole frames.
void BM_PadMove(benchmark::State& state) {
    Started started(static_cast<int>(state.range(0)));
    Program& program = started.program;
    ImagePad& pad = program.Window.Image1;
    pad.OnMouseDown(MouseButton::Left, 0, 0);
    int i = 0;
    for (auto _ : state) {
        program.Input([&] { pad.OnMouseMove(i % 256, (i * 7) % 256); });
        ++i;
    }
}
BENCHMARK(BM_PadMove)->Arg(1)->Arg(416);

}  // namespace

BENCHMARK_MAIN();
