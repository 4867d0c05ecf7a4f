// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the show's own work: one playback tick (the next step recalled and its shutter
// sent), and a whole show opened from and saved to a file on this machine's disk.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "differing_steps.h"
#include "dmx/memory_dmx.h"
#include "null_host.h"
#include "shell/program.h"

namespace {

using namespace lumiroute;

// Chooses the same show file in every open dialog.
class FileHost : public bench::NullHost {
public:
    std::string path;
    std::optional<std::string> RunOpenDialog(const FileDialogSettings&) override { return path; }
};

// A folder of its own for the show file, gone with the run.
struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/lumiroute-bench-XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~TempFolder() {
        unlink((path + "/show.lrt").c_str());
        rmdir(path.c_str());
    }
};

void BM_Tick(benchmark::State& state) {
    MemoryDmx dmx;
    bench::NullHost host;
    Program program{dmx, host};
    program.Initialiesierung();
    program.Output.PlaceSlot(1, state.range(0));
    bench::StoreDifferingStep2(program);
    program.Show.Set(plSteps, 1, 1, 2);
    program.Player.BtnPlayClick();
    for (auto _ : state) {
        program.Player.TimerStepsTimer();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick)->Arg(1)->Arg(416);

// A started program whose show has a file of its own.
struct ShowWithFile {
    TempFolder folder;
    MemoryDmx dmx;
    FileHost host;
    Program program{dmx, host};
    ShowWithFile() {
        program.Initialiesierung();
        program.State.ShowFileName = folder.path + "/show.lrt";
        host.path = program.State.ShowFileName;
    }
};

void BM_Save(benchmark::State& state) {
    ShowWithFile show;
    for (auto _ : state) show.program.Files.FileSave();
    state.SetBytesProcessed(state.iterations() * ShowData::kImageSize);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

void BM_Open(benchmark::State& state) {
    ShowWithFile show;
    show.program.Files.FileSave();
    for (auto _ : state) show.program.Files.FileOpen();
    state.SetBytesProcessed(state.iterations() * ShowData::kImageSize);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
