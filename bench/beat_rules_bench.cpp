// SPDX-License-Identifier: GPL-3.0-or-later
// The audio rules' own share of the beat tracking's figures, on beats made up here (the
// analysis' share is measured on sound by the beat tests): beats off their true time
// by up to ±J ms (uniform), as a tracker's hop makes them. Per tempo and jitter: the
// beats the rules need to lock (time from the first beat), the grid's error at each
// beat once locked (median, p95), and the time to follow a jump of +30 % (tempo within
// 1 %, grid within 15 ms, and staying so to the end; "never" when it does not stay).
//   beat_rules_bench [RUNS]   (default 200)

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "beat/audio_tempo.h"

namespace {

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
}

struct Run {
    double lock_ms = NAN;
    std::vector<double> grid_error;
    double follow_ms = NAN;
};

Run Play(double bpm, double jitter, std::uint32_t seed) {
    std::mt19937 random(seed);
    lumiroute::AudioTempo rules;
    Run run;
    const double jump_at = 20000.0;
    double t = 0.0;
    double followed = -1.0;
    while (t < jump_at + 10000.0) {
        const double now_bpm = t < jump_at ? bpm : bpm * 1.3;
        const double heard = t + jitter * (random() / 2147483648.0 - 1.0);
        const auto e = rules.Beat(heard, now_bpm, 0.8);
        if (e) {
            const double period = 60000.0 / e->bpm;
            const double error = std::abs(std::remainder(t - e->beat_time, period));
            if (std::isnan(run.lock_ms)) run.lock_ms = t;
            if (t < jump_at) {
                run.grid_error.push_back(error);
            } else {
                // A jump out of the range is folded back into it.
                const double want = lumiroute::FoldBpm(now_bpm, 70.0, 180.0).value_or(now_bpm);
                const bool on = std::abs(e->bpm - want) < want * 0.01 && error < 15.0;
                if (on && followed < 0.0) followed = t - jump_at;
                if (!on) followed = -1.0;
            }
        }
        t += 60000.0 / now_bpm;
    }
    if (followed >= 0.0) run.follow_ms = followed;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::max(10L, std::atol(argv[1])) : 200L;
    std::printf("audio rules on made-up beats, %ld runs each\n", runs);
    std::printf("%5s %6s | %9s | %-15s | %-15s\n", "BPM", "±J ms", "lock ms", "grid error ms", "follow +30% ms");
    std::printf("%5s %6s | %9s | %7s %7s | %7s %7s\n", "", "", "median", "median", "p95", "median", "worst");
    for (double jitter : {0.0, 6.0, 12.0, 20.0}) {
        for (double bpm : {70.0, 100.0, 128.0, 175.0}) {
            std::vector<double> lock, grid, follow;
            for (long seed = 1; seed <= runs; ++seed) {
                Run r = Play(bpm, jitter, static_cast<std::uint32_t>(seed));
                lock.push_back(r.lock_ms);
                grid.insert(grid.end(), r.grid_error.begin(), r.grid_error.end());
                follow.push_back(std::isnan(r.follow_ms) ? 1e9 : r.follow_ms);
            }
            const double worst = Quantile(follow, 1.0);
            std::printf("%5.0f %6.0f | %9.0f | %7.2f %7.2f | %7.0f ", bpm, jitter, Quantile(lock, 0.5),
                        Quantile(grid, 0.5), Quantile(grid, 0.95), Quantile(follow, 0.5));
            if (worst >= 1e9) {
                std::printf("%7s\n", "never");
            } else {
                std::printf("%7.0f\n", worst);
            }
        }
    }
    std::printf("goals of the whole path: lock within 4 s, follow within 6 s, step within 15 ms at p95\n");
    return 0;
}
