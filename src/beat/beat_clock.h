// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one beat clock: a tempo and a phase, in double precision on the program's
// monotonic clock (milliseconds on the timer scheduler's scale, as a double so that a
// beat falls between two milliseconds). Whole beat numbers fall on beats; every
// multiple of kQuantum is a beat 1. Sources (tap, audio, Link, MIDI clock) set it; the
// clock itself keeps no source and never reads a clock.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace lumiroute {

class BeatClock {
public:
    using Millis = double;
    static constexpr double kMinBpm = 30.0;
    static constexpr double kMaxBpm = 300.0;
    static constexpr double kDefaultBpm = 120.0;
    // Beats to a bar: a beat 1 every four beats, as Link's quantum 4.
    static constexpr int kQuantum = 4;

    enum class Change {
        Tempo,   // tempo or phase moved; the grid from now on is another
        Resync,  // the numbering moved: a new beat 1 (ResyncBeat tells which)
    };

    double Bpm() const { return bpm_; }
    Millis BeatLength() const { return 60000.0 / bpm_; }
    // The beat number at `t` (whole numbers on the beats).
    double BeatAt(Millis t) const { return anchor_beat_ + (t - anchor_time_) * bpm_ / 60000.0; }
    Millis TimeOfBeat(double beat) const { return anchor_time_ + (beat - anchor_beat_) * 60000.0 / bpm_; }
    // The first whole beat at or after `t`.
    double NextBeat(Millis t) const;
    // The first beat 1 at or after `t`.
    double NextBarStart(Millis t) const;
    // 1..kQuantum: the beat of its bar that `t` falls in.
    int BeatInBar(Millis t) const;

    // A tempo from `now` on, clamped to kMinBpm..kMaxBpm; the beat number at `now`
    // stays, so nothing jumps.
    void SetTempo(double bpm, Millis now);
    // A source's word: beat `beat` falls at `t` and the tempo is `bpm` (clamped). The
    // numbering of beats stays the source's.
    void Align(double bpm, Millis t, double beat);
    // The whole beat `beat` becomes a beat 1 (the numbering moves by whole beats only,
    // so the grid stays where it is).
    void MakeBarStart(double beat);
    // The beat 1 set by the latest MakeBarStart.
    double ResyncBeat() const { return resync_beat_; }

    // Every change, after it is made. A listener only reads the clock.
    int Listen(std::function<void(Change)> listener);
    void Unlisten(int key);

private:
    void Tell(Change change);

    Millis anchor_time_ = 0.0;
    double anchor_beat_ = 0.0;
    double bpm_ = kDefaultBpm;
    double resync_beat_ = 0.0;
    std::vector<std::pair<int, std::function<void(Change)>>> listeners_;
    int next_key_ = 0;
};

}  // namespace lumiroute
