// SPDX-License-Identifier: GPL-3.0-or-later
// A plain Ableton Link peer, the other side of the Link test: joins the session, sets a
// tempo when asked, and prints what it sees, in steady_clock seconds (the clock the
// program's devices report on) so that its lines compare with the program's:
//
//   start <t>                    when it enabled Link
//   peers <t> <n>                the number of other peers, whenever it changes
//   tempo <t> <bpm>              the session's tempo, whenever it changes
//   set <t> <bpm>                when it set a tempo itself
//   beat <t> <beat>              each whole beat (with --print-beats), quantum 4
//
//   link_peer [--bpm B] [--seconds S] [--set-bpm-at S:BPM]... [--print-beats]
#include <ableton/Link.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Micros = std::chrono::microseconds;
constexpr double kQuantum = 4.0;

double SteadySeconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Link's clock against steady_clock, read together (the narrower of two brackets).
struct Clocks {
    Micros link;
    double steady;  // seconds
    double ToSteady(Micros t) const { return steady + static_cast<double>((t - link).count()) * 1e-6; }
};

Clocks Sample(const ableton::Link& link) {
    Clocks best{};
    double width = 1e9;
    for (int i = 0; i < 2; ++i) {
        const auto a = std::chrono::steady_clock::now();
        const Micros l = link.clock().micros();
        const auto b = std::chrono::steady_clock::now();
        const double w = std::chrono::duration<double>(b - a).count();
        if (w < width) {
            width = w;
            best = Clocks{l, (SteadySeconds(a) + SteadySeconds(b)) / 2};
        }
    }
    return best;
}

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: link_peer [--bpm B] [--seconds S] [--set-bpm-at S:BPM]... [--print-beats]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    double bpm = 120.0;
    double seconds = 10.0;
    bool print_beats = false;
    std::vector<std::pair<double, double>> sets;  // (seconds after start, bpm)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--bpm" && has_value) {
            bpm = std::atof(argv[++i]);
        } else if (arg == "--seconds" && has_value) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--set-bpm-at" && has_value) {
            double at = 0, to = 0;
            if (std::sscanf(argv[++i], "%lf:%lf", &at, &to) != 2) Usage();
            sets.emplace_back(at, to);
        } else if (arg == "--print-beats") {
            print_beats = true;
        } else {
            Usage();
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    ableton::Link link(bpm);
    link.enable(true);
    const auto start = std::chrono::steady_clock::now();
    std::printf("start %.9f\n", SteadySeconds(start));
    long peers_told = -1;
    double tempo_told = 0.0;
    double beat_told = NAN;
    std::size_t next_set = 0;
    // Polled every 2 ms: a beat's line comes from the session's timeline, not from when
    // the poll saw it, so the poll's period adds no error.
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const Clocks clocks = Sample(link);
        if (next_set < sets.size() && elapsed >= sets[next_set].first) {
            auto state = link.captureAppSessionState();
            state.setTempo(sets[next_set].second, clocks.link);
            link.commitAppSessionState(state);
            std::printf("set %.9f %.6f\n", clocks.ToSteady(clocks.link), sets[next_set].second);
            ++next_set;
        }
        const long peers = static_cast<long>(link.numPeers());
        if (peers != peers_told) {
            std::printf("peers %.9f %ld\n", clocks.ToSteady(clocks.link), peers);
            peers_told = peers;
        }
        const auto state = link.captureAppSessionState();
        if (state.tempo() != tempo_told) {
            tempo_told = state.tempo();
            std::printf("tempo %.9f %.6f\n", clocks.ToSteady(clocks.link), tempo_told);
        }
        if (print_beats) {
            const double whole = std::floor(state.beatAtTime(clocks.link, kQuantum));
            if (!(whole == beat_told)) {
                // A session that jumped back (a join) is told from its new numbering on.
                if (!std::isnan(beat_told) && whole > beat_told + 1)
                    for (double b = beat_told + 1; b < whole; ++b)
                        std::printf("beat %.9f %.0f\n", clocks.ToSteady(state.timeAtBeat(b, kQuantum)), b);
                std::printf("beat %.9f %.0f\n", clocks.ToSteady(state.timeAtBeat(whole, kQuantum)), whole);
                beat_told = whole;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    link.enable(false);
    return 0;
}
