// SPDX-License-Identifier: GPL-3.0-or-later
// The tap fit's error after 8 taps, each off its beat by up to ±15 ms (uniform), over
// many runs: the tempo's error in BPM, and the phase's error in ms where the fit puts
// the latest tap and where it puts the next beat (the one a step would start on).
//   tap_bench [RUNS]   (default 10000)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "beat/tap_tempo.h"

namespace {

struct Spread {
    double median, p95, worst;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values[values.size() * 95 / 100], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::max(100L, std::atol(argv[1])) : 10000L;
    constexpr int kTaps = 8;
    constexpr double kJitterMs = 15.0;
    std::printf("tap: %d taps jittered by ±%.0f ms (uniform), %ld runs per tempo\n", kTaps, kJitterMs, runs);
    std::printf("%6s | %-24s | %-24s | %-24s\n", "BPM", "tempo error BPM", "phase error ms (latest)",
                "phase error ms (next)");
    std::printf("%6s | %7s %7s %8s | %7s %7s %8s | %7s %7s %8s\n", "", "median", "p95", "worst", "median", "p95",
                "worst", "median", "p95", "worst");
    for (double bpm : {70.0, 90.0, 120.0, 128.0, 140.0, 174.0}) {
        const double period = 60000.0 / bpm;
        std::vector<double> tempo, latest, next;
        for (long seed = 1; seed <= runs; ++seed) {
            std::mt19937 random(static_cast<std::uint32_t>(seed));
            lumiroute::TapTempo tap;
            const double start = 100000.0;
            for (int i = 0; i < kTaps; ++i) tap.Tap(start + i * period + kJitterMs * (random() / 2147483648.0 - 1.0));
            tempo.push_back(std::abs(tap.Bpm() - bpm));
            latest.push_back(std::abs(tap.LatestBeatTime() - (start + (kTaps - 1) * period)));
            next.push_back(std::abs(tap.TimeOfTapBeat(kTaps) - (start + kTaps * period)));
        }
        const Spread t = SpreadOf(tempo), l = SpreadOf(latest), n = SpreadOf(next);
        std::printf("%6.0f | %7.3f %7.3f %8.3f | %7.2f %7.2f %8.2f | %7.2f %7.2f %8.2f\n", bpm, t.median, t.p95,
                    t.worst, l.median, l.p95, l.worst, n.median, n.p95, n.worst);
    }
    std::printf("goal: tempo within 0.3 BPM, phase within 10 ms\n");
    return 0;
}
