// SPDX-License-Identifier: GPL-3.0-or-later
// The Link module (see beat/link_module.h): an Ableton Link session and the thread that
// reports it. Only the entry point is exported; Link and asio stay inside.
#include <pthread.h>

#include <ableton/Link.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "beat/beat_device.h"
#include "beat/link_module.h"

namespace lumiroute {
namespace {

constexpr double kQuantum = 4.0;
constexpr auto kReportEvery = std::chrono::milliseconds(250);
constexpr double kMinBpm = 20.0;  // Link's own range
constexpr double kMaxBpm = 999.0;

// Into Link's range; what is no tempo at all (NaN) gives the usual one.
double LinkBpm(double bpm) { return std::isnan(bpm) ? 120.0 : std::clamp(bpm, kMinBpm, kMaxBpm); }

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class LinkDevice final : public BeatDevice {
public:
    LinkDevice(const LinkOptions& options, BeatReportSink sink, void* context)
        : sink_(sink), context_(context), link_(LinkBpm(options.bpm)) {
        // Link calls these on its own thread; they only wake ours.
        link_.setNumPeersCallback([this](std::size_t) { Wake(); });
        link_.setTempoCallback([this](double) { Wake(); });
        link_.enable(true);
        thread_ = std::thread([this] { Run(); });
    }

    ~LinkDevice() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        link_.enable(false);
    }

    void SetTempo(double bpm, std::int64_t steady_ns, double beat) override {
        {
            std::lock_guard lock(mutex_);
            pending_ = Pending{bpm, steady_ns, beat};
        }
        wake_.notify_one();
    }

private:
    struct Pending {
        double bpm;
        std::int64_t steady_ns;
        double beat;
    };

    // Link's clock (CLOCK_MONOTONIC_RAW on Linux, whole microseconds) against
    // steady_clock (CLOCK_MONOTONIC, which NTP slews): both read together, the
    // narrowest of a few brackets kept. Sampled again for every report, so the slew
    // between the two never adds up.
    struct ClockPair {
        std::chrono::microseconds link;
        std::int64_t steady_ns;
        std::int64_t ToSteady(std::chrono::microseconds t) const { return steady_ns + (t - link).count() * 1000; }
        std::chrono::microseconds ToLink(std::int64_t ns) const {
            // Rounded to the nearest microsecond, negative differences included.
            const std::int64_t d = ns - steady_ns;
            return link + std::chrono::microseconds((d >= 0 ? d + 500 : d - 500) / 1000);
        }
    };

    ClockPair SampleClocks() const {
        ClockPair best{};
        std::int64_t narrowest = INT64_MAX;
        for (int i = 0; i < 3; ++i) {
            const std::int64_t before = SteadyNs();
            const auto link = link_.clock().micros();
            const std::int64_t after = SteadyNs();
            if (after - before < narrowest) {
                narrowest = after - before;
                best = ClockPair{link, before + (after - before) / 2};
            }
        }
        return best;
    }

    void Wake() {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        wake_.notify_one();
    }

    void Send(const BeatReport& report) const { sink_(context_, report); }

    void SendStatus(std::size_t peers) const {
        BeatReport report;
        report.kind = BeatReport::Status;
        report.steady_ns = SteadyNs();
        report.ok = peers > 0 ? 1 : 0;
        if (peers == 0)
            (void)std::snprintf(report.text, sizeof report.text, "Link: kein Teilnehmer");
        else
            (void)std::snprintf(report.text, sizeof report.text, "Link: %zu Teilnehmer", peers);
        Send(report);
    }

    void Commit(const Pending& change) {
        const ClockPair clocks = SampleClocks();
        const auto at = clocks.ToLink(change.steady_ns);
        auto state = link_.captureAppSessionState();
        state.setTempo(LinkBpm(change.bpm), at);
        // Alone in the session, the operator's beat is the session's; with peers the
        // session's phase stays what it is and only the tempo changes.
        if (link_.numPeers() == 0 && std::isfinite(change.beat)) state.requestBeatAtTime(change.beat, at, kQuantum);
        link_.commitAppSessionState(state);
    }

    void Run() {
        pthread_setname_np(pthread_self(), "lumiroute-link");
        std::optional<std::size_t> peers_told;
        double tempo_told = 0.0;
        auto next_report = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_until(lock, next_report, [this] { return stop_ || woken_ || pending_; });
            if (stop_) break;
            woken_ = false;
            const std::optional<Pending> change = std::exchange(pending_, std::nullopt);
            lock.unlock();

            if (change) Commit(*change);
            const std::size_t peers = link_.numPeers();
            const bool peers_changed = peers_told != peers;
            if (peers_changed) {
                SendStatus(peers);
                peers_told = peers;
            }
            const ClockPair clocks = SampleClocks();
            const auto state = link_.captureAppSessionState();
            const auto now = std::chrono::steady_clock::now();
            if (peers_changed || change || state.tempo() != tempo_told || now >= next_report) {
                BeatReport report;
                report.kind = BeatReport::Tempo;
                report.steady_ns = clocks.ToSteady(clocks.link);
                report.bpm = state.tempo();
                report.beat = state.beatAtTime(clocks.link, kQuantum);
                Send(report);
                tempo_told = report.bpm;
                next_report = now + kReportEvery;
            }
            lock.lock();
        }
    }

    const BeatReportSink sink_;
    void* const context_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool woken_ = false;
    std::optional<Pending> pending_;
    std::thread thread_;
    // Last, so that it goes first: its callbacks use the members above.
    ableton::Link link_;
};

}  // namespace
}  // namespace lumiroute

extern "C" __attribute__((visibility("default"))) lumiroute::BeatDevice* LUMIROUTE_LINK_ENTRY(
    const lumiroute::LinkOptions* options, lumiroute::BeatReportSink sink, void* context, char* problem,
    unsigned long problem_size) {
    static_assert(std::is_same_v<decltype(&LUMIROUTE_LINK_ENTRY), lumiroute::LinkEntry>);
    try {
        return new lumiroute::LinkDevice(*options, sink, context);
    } catch (const std::exception& e) {
        if (problem && problem_size > 0) (void)std::snprintf(problem, problem_size, "%s", e.what());
        return nullptr;
    }
}
