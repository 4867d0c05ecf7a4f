// SPDX-License-Identifier: GPL-3.0-or-later
// Steps played in beats, against the beat clock's grid.
//
//   beat_steps wire [STEPS [BUSY_LOOPS [beats|ms]]]   (defaults: 200 steps, 0 busy loops, beats)
//   beat_steps hour
//
// wire: the program plays a scene of mixed beat lengths (1/2, 1/4, 1, 1/4 beats, a
// distinct pan on each step) at 128 BPM in beats, out through Art-Net to a receiver on
// 127.0.0.1. Its timers run on a plain loop on the main thread, which sleeps on the
// steady clock to each due millisecond and runs the ticks through the program's event
// entry, as the window's thread does; BUSY_LOOPS threads spin beside it. Each step's
// arrival (the kernel's receive stamp) is set against the time of its beat on the
// clock; printed: the median, p99 and maximum of |arrival - beat| in ms. With "ms" the
// same scene plays by its step times (500, 250, 1000, 250 ms) against the timer's
// due milliseconds: the path a step took before it could play in beats.
// hour: an hour at 128 BPM on the manual clock: how far the ticks and the frames held
// for the output ever are from the ideal grid, and the last beat's error, beside a
// scene whose step time is the nearest whole millisecond to a beat played without it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "manual_clock.h"
#include "null_host.h"
#include "recording_dmx.h"
#include "shell/program.h"
#include "stamped_receive.h"

namespace lumiroute::bench {
namespace {

using steady = std::chrono::steady_clock;

// Every packet's first channel (pan of slot 1) with its arrival stamp.
class Collector {
public:
    Collector() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        const int yes = 1;
        ok_ = fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes) == 0 &&
              bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len) == 0;
        address_ = address;
        if (ok_) thread_ = std::thread([this] { Run(); });
    }
    ~Collector() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return ok_; }
    const sockaddr_in& Address() const { return address_; }
    // (arrival ns on CLOCK_REALTIME, pan) of every packet whose pan differs from the one
    // before.
    std::vector<std::pair<std::int64_t, int>> Changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }

private:
    void Run() {
        unsigned char buffer[1024];
        int last = -1;
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            std::optional<timespec> stamp;
            const ssize_t n = testing::ReceiveStamped(fd_, buffer, sizeof buffer, stamp);
            if (n <= 18 || !stamp) continue;
            const int pan = buffer[18];  // channel 1, right after the ArtDmx header
            if (pan == last) continue;
            last = pan;
            std::lock_guard lock(mutex_);
            changes_.emplace_back(testing::Nanoseconds(*stamp), pan);
        }
    }

    int fd_ = -1;
    bool ok_ = false;
    sockaddr_in address_{};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<std::int64_t, int>> changes_;
    std::thread thread_;
};

// CLOCK_REALTIME - steady clock, in ns, read where the two reads lie closest.
std::int64_t RealtimeMinusSteady() {
    std::int64_t best_span = INT64_MAX, offset = 0;
    for (int i = 0; i < 200; ++i) {
        const auto a = steady::now();
        const std::int64_t real = testing::NowNs();
        const auto b = steady::now();
        const std::int64_t span = (b - a).count();
        if (span < best_span) {
            best_span = span;
            offset = real - (a.time_since_epoch().count() + span / 2);
        }
    }
    return offset;
}

double At(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Scene 1 of `times`, step k with pan 20 + 10·k.
void MakeScene(Program& program, const std::vector<int>& times) {
    for (std::size_t k = 1; k <= times.size(); ++k) {
        program.Show.Set(plTime, static_cast<long long>(k), 1, times[k - 1]);
        program.Show.Set(plPan, static_cast<long long>(k), 1, static_cast<int>(20 + 10 * k));
    }
    program.Show.Set(plSteps, 1, 1, static_cast<int>(times.size()));
}

int Wire(int steps, int busy_loops, bool in_beats) {
    // In beats at 128 BPM: 1/2, 1/4, 1, 1/4 beats; by the step times alone, as many ms.
    const std::vector<int> times = {500, 250, 1000, 250};
    Collector node;
    if (!node.Ok()) {
        std::perror("receiver socket");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < busy_loops; ++i)
        busy.emplace_back([&stop] {
            volatile std::uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed)) n = n + 1;
        });

    // (exact due ms, pan) of each step as the program aims it, the clock's beats.
    std::vector<std::pair<double, int>> aimed;
    double beat_ms = 0;
    {
        ArtNetDmx out(node.Address());
        NullHost host;
        Program program(out, host);
        const steady::time_point origin = steady::now();
        const auto now_ms = [origin] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - origin).count();
        };
        TimerScheduler scheduler(now_ms);
        for (const auto& t : program.Window.Timers()) scheduler.Attach(*t);
        program.TimerDue = [&](const Timer& t) -> std::optional<DmxTime> {
            const auto due = scheduler.DueOf(t);
            if (!due) return std::nullopt;
            return origin + std::chrono::milliseconds(*due);
        };
        program.Now = [origin] { return std::chrono::duration<double, std::milli>(steady::now() - origin).count(); };
        program.WireTime = [origin](double ms) {
            return origin + std::chrono::round<steady::duration>(std::chrono::duration<double, std::milli>(ms));
        };
        const auto input = [&](const std::function<void()>& event) { program.Input(event); };
        input([&] { program.Initialiesierung(); });
        input([&] {
            MakeScene(program, times);
            program.Window.Get<ComboBox>("ComboBoxShow").Select(0);
            program.Beat.SetTempo(128, program.Now());
            program.Player.SetInBeats(in_beats);
        });
        beat_ms = program.Beat.BeatLength();
        // A little off the beat, as an operator presses it.
        std::this_thread::sleep_for(std::chrono::milliseconds(137));
        input([&] { program.Window.Get<SpeedButton>("BtnPlay").Click(); });
        const auto note = [&] {
            std::optional<double> due = program.Player.NextBeatDue();
            if (!in_beats)
                if (const auto ms = scheduler.DueOf(program.Window.TimerSteps)) due = static_cast<double>(*ms);
            if (due) {
                const int next = program.State.CurStep % static_cast<int>(times.size()) + 1;
                if (aimed.empty() || aimed.back().first != *due) aimed.emplace_back(*due, 20 + 10 * next);
            }
        };
        note();
        // One step more than measured: the last one aimed is still to come at the end.
        while (static_cast<int>(aimed.size()) <= steps) {
            const auto due = scheduler.NextDue();
            if (!due) break;
            std::this_thread::sleep_until(origin + std::chrono::milliseconds(*due));
            scheduler.RunDue(now_ms(), input);
            note();
        }
        input([&] { program.Window.Get<SpeedButton>("BtnStop").Click(); });
        aimed.pop_back();
        // The step time of the exact dues on the steady clock, for the realtime stamps.
        const std::int64_t offset = RealtimeMinusSteady();
        for (auto& [due, pan] : aimed)
            due = static_cast<double>((origin.time_since_epoch().count() + offset)) / 1e6 + due;
    }
    stop = true;
    for (auto& t : busy) t.join();

    const auto changes = node.Changes();
    std::vector<double> errors;
    int missing = 0;
    std::size_t from = 0;
    for (const auto& [due, pan] : aimed) {
        // The first arrival of this step's pan within half a beat of its beat.
        bool found = false;
        for (std::size_t i = from; i < changes.size(); ++i) {
            const double at = static_cast<double>(changes[i].first) / 1e6;
            if (at > due + beat_ms / 2) break;
            if (changes[i].second == pan && at > due - beat_ms / 2) {
                errors.push_back(std::abs(at - due));
                if (std::getenv("BEAT_STEPS_RAW")) std::fprintf(stderr, "%d %.3f\n", pan, at - due);
                from = i + 1;
                found = true;
                break;
            }
        }
        if (!found) ++missing;
    }
    if (errors.empty()) {
        std::printf("beats on the wire: nothing arrived\n");
        return 1;
    }
    std::printf(
        "%s on the wire, %d busy loops: %zu steps, %d missing; |arrival - due| "
        "median %.3f ms  p99 %.3f ms  max %.3f ms\n",
        in_beats ? "steps in beats at 128 BPM" : "steps by their times (not in beats)", busy_loops, errors.size(),
        missing, At(errors, 0.5), At(errors, 0.99), *std::max_element(errors.begin(), errors.end()));
    return missing == 0 ? 0 : 1;
}

struct HourFigures {
    double worst_tick = 0, worst_held = 0, last_held = 0;
    std::size_t steps = 0;
};

// An hour of steps on the manual clock; `ideal_ms(k)` is when step k + 1 is due.
template <typename Ideal>
HourFigures PlayHour(const std::vector<int>& times, bool in_beats, Ideal ideal_ms) {
    testing::RecordingDmx dmx;
    NullHost host;
    Program program(dmx, host);
    testing::ManualClock clock;
    clock.run_tick = [&](const std::function<void()>& tick) { program.Input(tick); };
    for (const auto& t : program.Window.Timers()) clock.Attach(*t);
    program.TimerDue = [&](const Timer& t) -> std::optional<DmxTime> {
        const auto due = clock.DueOf(t);
        if (!due) return std::nullopt;
        return DmxTime{} + std::chrono::milliseconds(*due);
    };
    program.Now = [&] { return static_cast<double>(clock.Now()); };
    program.WireTime = [](double ms) {
        return DmxTime{} + std::chrono::round<DmxTime::duration>(std::chrono::duration<double, std::milli>(ms));
    };
    program.Input([&] { program.Initialiesierung(); });
    program.Input([&] {
        MakeScene(program, times);
        program.Window.Get<ComboBox>("ComboBoxShow").Select(0);
        program.Beat.SetTempo(128, 0);
        program.Player.SetInBeats(in_beats);
    });
    program.Input([&] { program.Window.Get<SpeedButton>("BtnPlay").Click(); });
    HourFigures f;
    const long long hour = 3'600'000;
    while (clock.Now() < hour) {
        const double ideal = ideal_ms(f.steps);
        const double held = std::chrono::duration<double, std::milli>(dmx.held.back().due - DmxTime{}).count();
        f.worst_held = std::max(f.worst_held, std::abs(held - ideal));
        f.last_held = held - ideal;
        const auto due = clock.DueOf(program.Window.TimerSteps);
        if (!due) break;
        f.worst_tick = std::max(f.worst_tick, std::abs(static_cast<double>(*due) - ideal));
        clock.Advance(*due - clock.Now());
        dmx.calls.clear();
        ++f.steps;
    }
    return f;
}

int Hour() {
    const std::vector<int> times = {1000, 500, 250, 1250, 100, 900};
    std::vector<long long> sums = {0};
    const auto in_beats = PlayHour(times, true, [&](std::size_t k) {
        while (sums.size() <= k + 1) sums.push_back(sums.back() + times[(sums.size() - 1) % times.size()]);
        return static_cast<double>(sums[k + 1]) / 1000.0 * 60000.0 / 128.0;
    });
    std::printf(
        "an hour at 128 BPM in beats (manual clock): %zu steps; ticks within %.3f ms of the ideal grid, "
        "held frames within %.6f ms, the last %.6f ms off\n",
        in_beats.steps, in_beats.worst_tick, in_beats.worst_held, in_beats.last_held);
    const auto by_ms = PlayHour({469, 469}, false, [](std::size_t k) { return static_cast<double>(k + 1) * 468.75; });
    std::printf("the same beat as a step time of 469 ms, not in beats: %zu steps, the last %.1f ms off the beat\n",
                by_ms.steps, by_ms.last_held);
    return in_beats.worst_held < 1.0 ? 0 : 1;
}

}  // namespace
}  // namespace lumiroute::bench

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "wire") {
        const int steps = argc > 2 ? std::atoi(argv[2]) : 200;
        const int busy = argc > 3 ? std::atoi(argv[3]) : 0;
        const std::string by = argc > 4 ? argv[4] : "beats";
        if (steps >= 2 && busy >= 0 && (by == "beats" || by == "ms"))
            return lumiroute::bench::Wire(steps, busy, by == "beats");
    } else if (mode == "hour") {
        return lumiroute::bench::Hour();
    }
    std::fprintf(stderr, "usage: %s wire [STEPS>=2 [BUSY_LOOPS>=0 [beats|ms]]] | hour\n", argv[0]);
    return 2;
}
