// SPDX-License-Identifier: GPL-3.0-or-later
// The audio input as the program starts it (its module found beside this binary or in
// the installed layout), each report printed as one line: for tests and for trying an
// input by hand.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "beat/audio_module.h"

namespace {

const char* const kHelp =
    "usage: beat_listen [--input NAME] [--seconds N]\n"
    "Listens to an input of the sound server through Lumiroute's audio module and prints\n"
    "one line per report, times in seconds on the steady clock:\n"
    "  T beat BPM CONFIDENCE LATE_MS   a beat that sounded at T, reported LATE_MS after it\n"
    "  T level DBFS                    the input's level over the last 100 ms\n"
    "  T status OK TEXT                the input works (1) or failed (0), and why\n"
    "  --input NAME   the sound server's source (e.g. a sink's NAME.monitor); default: its default\n"
    "  --seconds N    stop after N seconds (default: at SIGINT or SIGTERM)\n"
    "  --help         this text\n"
    "Exits 1 with one line on stderr when the module or its libraries are missing.\n";

volatile sig_atomic_t stopped = 0;

void Stop(int) { stopped = 1; }

double Seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Print(void*, const lumiroute::BeatReport& r) {
    switch (r.kind) {
        case lumiroute::BeatReport::Beat:
            std::printf("%.6f beat %.3f %.3f %.1f\n", Seconds(r.steady_ns), r.bpm, r.confidence,
                        static_cast<double>(SteadyNs() - r.steady_ns) / 1e6);
            break;
        case lumiroute::BeatReport::Level: std::printf("%.6f level %.1f\n", Seconds(r.steady_ns), r.value); break;
        case lumiroute::BeatReport::Status:
            std::printf("%.6f status %d %s\n", Seconds(r.steady_ns), r.ok, r.text);
            break;
        default: std::printf("%.6f kind%d %.3f %.3f\n", Seconds(r.steady_ns), r.kind, r.bpm, r.beat);
    }
}

}  // namespace

int main(int argc, char** argv) {
    lumiroute::AudioOptions options;
    double seconds = -1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--input" && i + 1 < argc) {
            options.input = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            if (*end || !(seconds >= 0)) {
                std::fprintf(stderr, "beat_listen: --seconds wants a number, not %s\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "beat_listen: unknown argument %s\n%s", arg.c_str(), kHelp);
            return 2;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    std::string problem;
    auto device = lumiroute::StartAudioDevice(lumiroute::AudioModuleCandidates(), options, Print, nullptr, problem);
    if (!device) {
        std::fprintf(stderr, "beat_listen: %s\n", problem.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!stopped &&
           (seconds < 0 || std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto stop = std::chrono::steady_clock::now();
    device.reset();
    std::fprintf(stderr, "beat_listen: the device stopped in %.1f ms\n",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop).count());
    return 0;
}
