// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a beat device (the sound server's input through its analysis, a Link session, a
// MIDI clock port) hands the window's thread: plain values, made on the device's own
// thread and passed on as they are. The rules that turn them into the clock's tempo
// and phase live below the window (beat_sources.h), so that they are tested on the
// manual clock.
//
// Devices whose libraries are large sit in modules loaded only when chosen; the
// report and the device are the same on both sides of that line.

#include <cstdint>

namespace lumiroute {

struct BeatReport {
    enum Kind : int {
        Beat = 0,    // a beat heard at `steady_ns`; `bpm` and `confidence` as analysed
        Level = 1,   // the input's level in dBFS at `steady_ns` (`value`): a silence shows
        Tempo = 2,   // a session's word: beat `beat` falls at `steady_ns`, tempo `bpm`
        Status = 3,  // the device works (`ok` 1) or failed (`ok` 0), `text` says why
    };
    int kind = Beat;
    // std::chrono::steady_clock's count in nanoseconds: the program's monotonic clock.
    std::int64_t steady_ns = 0;
    double bpm = 0.0;
    double confidence = 0.0;
    double beat = 0.0;
    double value = 0.0;
    int ok = 1;
    char text[160] = {};
};

// Called on the device's thread for every report; must not block.
using BeatReportSink = void (*)(void* context, const BeatReport& report);

class BeatDevice {
public:
    virtual ~BeatDevice() = default;
    // For a device that is a peer of a session (Link): the operator's tempo, from
    // `steady_ns` on, and the beat that falls there. Others ignore it.
    virtual void SetTempo(double bpm, std::int64_t steady_ns, double beat) {
        (void)bpm;
        (void)steady_ns;
        (void)beat;
    }
};

}  // namespace lumiroute
