// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The beat clock's devices: the sound server's input with its analysis (only while the
// music is the chosen source) and the Link session (only with `link = on`), each started
// through its module's loader. A device reports on its own thread; the reports wait in a
// bounded queue and reach the beat panel on the window's thread through the event entry,
// in batches, their steady_clock time turned into the timer scheduler's milliseconds.
//
// A device that fails is one line on standard error (not one per retry) and the
// dialog's word; the clock keeps its tempo and phase. A device that cannot start is
// tried again every few seconds while its source stays chosen.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "beat/beat_device.h"
#include "shell/beat_panel.h"
#include "shell/program.h"

namespace lumiroute::ui {

// What starts a device: the options, the sink and its context, and the reason when it
// returns nothing.
struct BeatDeviceLoaders {
    using Start = std::function<std::unique_ptr<BeatDevice>(const BeatSettings& settings, BeatReportSink sink,
                                                            void* context, std::string& problem)>;
    Start audio;
    Start link;
    // The modules' own loaders (or, where a module is not built, a reason).
    static BeatDeviceLoaders Modules();
};

class BeatDevices : public QObject {
public:
    // Reports beyond this many wait for nobody: the oldest go (a stalled window loses
    // old beats, never the latest).
    static constexpr std::size_t kMaxQueued = 512;
    // At most this many reports enter the logic at one turn of the event loop.
    static constexpr std::size_t kBatch = 64;
    static constexpr int kRetryMs = 5000;

    // `origin` is the timer driver's: the zero of the program's milliseconds.
    BeatDevices(Program& program, BeatSettings settings, BeatDeviceLoaders loaders,
                std::chrono::steady_clock::time_point origin, std::ostream& err);
    ~BeatDevices() override;
    BeatDevices(const BeatDevices&) = delete;
    BeatDevices& operator=(const BeatDevices&) = delete;

    // The devices the settings ask for; the panel's source as the settings say.
    void Start();
    // The operator chose another source: its device starts, the one it replaces stops.
    void Chosen(BeatSource source);
    // The operator set a tempo: a Link peer tells the session.
    void OperatorTempo(double bpm, BeatClock::Millis t, double beat);

    bool Running(BeatSource source) const;
    // A steady_clock time in nanoseconds on the program's milliseconds.
    BeatClock::Millis ToMillis(std::int64_t steady_ns) const;
    std::size_t QueuedReports() const;

protected:
    void customEvent(QEvent* event) override;

private:
    struct Slot;
    struct Pending {
        BeatSource from;
        BeatReport report;
    };
    static void Sink(void* context, const BeatReport& report);
    void Enqueue(BeatSource from, const BeatReport& report);
    void Post();
    void Drain();
    void StartDevice(Slot& slot);
    void StopDevice(Slot& slot);
    void Failed(Slot& slot, const std::string& why);

    Program& program_;
    const BeatSettings settings_;
    BeatDeviceLoaders loaders_;
    const std::chrono::steady_clock::time_point origin_;
    std::ostream& err_;
    std::unique_ptr<Slot> audio_;
    std::unique_ptr<Slot> link_;
    mutable std::mutex mutex_;
    std::deque<Pending> queue_;
    bool drain_posted_ = false;
    std::vector<std::pair<BeatSource, std::string>> failures_;  // to tell the panel, in events of their own
    QTimer retry_;
    // While a device runs: time passes for the sources' rules (a break, a silence).
    QTimer elapse_;
};

}  // namespace lumiroute::ui
