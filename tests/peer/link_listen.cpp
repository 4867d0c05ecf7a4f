// SPDX-License-Identifier: GPL-3.0-or-later
// Our side of the Link test: loads the Link module through the program's own loader and
// prints each report it hands over, in steady_clock seconds:
//
//   start <t>                    when the device started
//   tempo <t> <bpm> <beat>       a Tempo report: beat <beat> falls at <t>
//   status <t> <ok> <text>       a Status report
//   set <t> <bpm> <beat>         when it called SetTempo, with that beat
//   problem <text>               the loader's line when the module cannot start (exit 3)
//
//   link_listen [--module PATH]... [--bpm B] [--seconds S] [--set-bpm-at S:BPM[:SHIFT]]...
// Without --module it looks where the program looks (beside itself, then installed).
// SetTempo is given the beat of the latest report carried on to that time, moved by
// SHIFT beats (0 unless given): a phase of our own, which the session takes only while
// it has no other peer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "beat/link_module.h"

namespace {

using lumiroute::BeatReport;

std::mutex mutex;
BeatReport last_tempo;  // for the beat that falls where the operator sets a tempo

double Seconds(std::int64_t ns) { return static_cast<double>(ns) * 1e-9; }

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Print(void*, const BeatReport& report) {
    std::lock_guard lock(mutex);
    if (report.kind == BeatReport::Tempo) {
        last_tempo = report;
        std::printf("tempo %.9f %.6f %.6f\n", Seconds(report.steady_ns), report.bpm, report.beat);
    } else if (report.kind == BeatReport::Status) {
        std::printf("status %.9f %d %s\n", Seconds(report.steady_ns), report.ok, report.text);
    } else {
        std::printf("report %d %.9f\n", report.kind, Seconds(report.steady_ns));
    }
}

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: link_listen [--module PATH]... [--bpm B] [--seconds S] [--set-bpm-at S:BPM[:SHIFT]]...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> modules;
    lumiroute::LinkOptions options;
    double seconds = 10.0;
    struct Set {
        double at, bpm, shift;
    };
    std::vector<Set> sets;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--module" && has_value) {
            modules.emplace_back(argv[++i]);
        } else if (arg == "--bpm" && has_value) {
            options.bpm = std::atof(argv[++i]);
        } else if (arg == "--seconds" && has_value) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--set-bpm-at" && has_value) {
            Set set{0, 0, 0};
            if (std::sscanf(argv[++i], "%lf:%lf:%lf", &set.at, &set.bpm, &set.shift) < 2) Usage();
            sets.push_back(set);
        } else {
            Usage();
        }
    }
    if (modules.empty()) modules = lumiroute::LinkModuleCandidates();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const auto start = std::chrono::steady_clock::now();
    std::printf("start %.9f\n", Seconds(SteadyNs()));
    std::string problem;
    auto device = lumiroute::StartLinkDevice(modules, options, Print, nullptr, problem);
    if (!device) {
        std::printf("problem %s\n", problem.c_str());
        return 3;
    }
    for (const auto& [at, bpm, shift] : sets) {
        std::this_thread::sleep_until(
            start + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(at)));
        const std::int64_t now = SteadyNs();
        double beat = 0.0;
        {
            std::lock_guard lock(mutex);
            beat = last_tempo.beat + Seconds(now - last_tempo.steady_ns) * last_tempo.bpm / 60.0 + shift;
            std::printf("set %.9f %.6f %.6f\n", Seconds(now), bpm, beat);
        }
        device->SetTempo(bpm, now, beat);
    }
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    const auto stopping = std::chrono::steady_clock::now();
    device.reset();
    std::printf("stopped %.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count());
    return 0;
}
