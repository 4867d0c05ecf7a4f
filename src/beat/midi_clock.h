// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A MIDI clock as a session's word for the beat clock: 24 clocks a quarter note, the
// tempo a least-squares fit over the pulses of the last beats (never one interval, which
// a jittery USB port makes useless), and the transport's Start, Stop, Continue and Song
// Position Pointer honoured. Its words are what a Link session says (a tempo, a time and
// the beat that falls there), handed to BeatSources::Report as a BeatReport::Tempo; a
// Start also tells its listener so that the beat clock makes the next beat a beat 1
// (BeatClock::MakeBarStart) and a scene playing in beats starts from its first step.
//
// The device thread stamps each message; time here is milliseconds on the caller's
// monotonic scale (double), and the clock never reads a clock.
//
// Beats are numbered from the song's start as the sender counts them: Start is beat 0 at
// its first clock, Song Position Pointer (sixteenths) puts the next clock at that place,
// Continue goes on from where Stop left (or the pointer put it). Without a Start (a
// sender already running when we listen) the first clock heard is beat 0.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>

#include "beat/beat_device.h"

namespace lumiroute {

class MidiClock {
public:
    using Millis = double;
    static constexpr int kPulsesPerBeat = 24;
    // The fit runs over at most this many beats' pulses, and gives a tempo from one beat on.
    static constexpr int kFitBeats = 4;

    struct Word {
        double bpm = 0.0;
        Millis time = 0.0;  // the time of beat `beat` on the fit's grid
        double beat = 0.0;  // a whole beat number
        // The first word after a Start: the sender's song began at beat 0 (which may lie
        // a beat back when no tempo was known yet), and a scene playing in beats starts
        // from its first step.
        bool start = false;
    };

    // One message (clock, Start, Stop, Continue, SPP; anything else is ignored) stamped
    // `t`. A word when a beat has just passed and the fit has a tempo: at most one per beat.
    std::optional<Word> Receive(std::span<const std::uint8_t> bytes, Millis t);

    void Clock(Millis t);
    void Start(Millis t);
    void Stop(Millis t);
    void Continue(Millis t);
    // The song position in sixteenths (MIDI beats): 6 clocks each.
    void SongPosition(int sixteenths);

    // The latest word (tempo, a beat time, its number), once the fit has one.
    std::optional<Word> Latest() const { return latest_; }
    // Whether the sender's transport runs (clocks count only while it does; before any
    // Start, Stop or Continue they count as if it did).
    bool Running() const { return running_; }
    // How many clocks since the song's start: where the next clock falls.
    std::int64_t Pulse() const { return position_; }

    // The word as BeatSources takes it; steady_ns is `time` read as milliseconds of
    // std::chrono::steady_clock (what the device thread stamps), and the caller converts it
    // to the program's clock for `at`.
    static BeatReport Report(const Word& word);

private:
    // The time the fit puts on clock `seq`, and the tempo; nothing before a beat's pulses.
    bool Fit(std::int64_t seq, Millis& time, double& bpm) const;

    bool running_ = true;
    bool start_pending_ = false;
    std::int64_t position_ = 0;                           // song position of the next clock, in clocks
    std::int64_t seq_ = 0;                                // every clock heard, running or not: the tempo's
    std::deque<std::pair<std::int64_t, Millis>> pulses_;  // seq, time
    std::optional<Word> latest_;
    bool fresh_ = false;  // the latest word came with the clock just heard
};

}  // namespace lumiroute
