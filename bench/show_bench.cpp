// Cost of the show's own work: one playback tick (the next step recalled and its shutter
// sent), and a whole show opened from and saved to a file on this machine's disk.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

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
    // Two steps that differ in every channel, so every tick changes every value.
    LiveValuesRecord other = program.Output.LiveValues;
    for (int k = 0; k < kChannelsPerScanner; ++k) other[k] = static_cast<std::uint8_t>(other[k] / 2 + 1);
    program.Show.StoreStep(2, 1, 2500, other);
    program.Show.Set(plSteps, 1, 1, 2);
    program.Player.BtnPlayClick();
    for (auto _ : state) {
        program.Player.TimerStepsTimer();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick)->Arg(1)->Arg(416);

void BM_Save(benchmark::State& state) {
    TempFolder folder;
    MemoryDmx dmx;
    FileHost host;
    Program program{dmx, host};
    program.Initialiesierung();
    program.State.ShowFileName = folder.path + "/show.lrt";
    for (auto _ : state) program.Files.FileSave();
    state.SetBytesProcessed(state.iterations() * ShowData::kImageSize);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

void BM_Open(benchmark::State& state) {
    TempFolder folder;
    MemoryDmx dmx;
    FileHost host;
    Program program{dmx, host};
    program.Initialiesierung();
    program.State.ShowFileName = folder.path + "/show.lrt";
    program.Files.FileSave();
    host.path = program.State.ShowFileName;
    for (auto _ : state) program.Files.FileOpen();
    state.SetBytesProcessed(state.iterations() * ShowData::kImageSize);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
