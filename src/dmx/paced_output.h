// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <optional>

#include "dmx/frame_pacer.h"
#include "dmx/universe.h"

namespace lumiroute {

// What every network output takes besides its protocol's own settings.
struct NetworkOutputOptions {
    // Where the output explains itself; nullptr means std::cerr. Must outlive the output.
    std::ostream* err = nullptr;
    // Time comes from here instead of the steady clock, and no pacing thread runs:
    // whoever passes a clock drives the output through Poll(). Must outlive the output.
    const PacerClock* clock = nullptr;

    std::ostream& Err() const;
};

// The pacing every network output shares: the clock, a FramePacer around the output's
// sink, and the thread that runs the pacer unless a test drives it by hand. An output
// holds one as its last member, so the thread stops before the state its sink uses
// goes; the output itself keeps only its protocol (encoding, numbering, transport).
//
// SetChannel, Open, Close and EndOfEvent come from the caller's thread; the sink runs
// on either thread, serialised by the pacer.
class PacedOutput {
public:
    PacedOutput(const PacerClock* clock, FrameSink sink);

    PacedOutput(const PacedOutput&) = delete;
    PacedOutput& operator=(const PacedOutput&) = delete;

    void SetChannel(int channel, int value) { pacer_.SetChannel(channel, value); }
    void Open();
    // Once this returns, the sink is not called again until the next Open.
    void Close() { pacer_.Close(); }
    void EndOfEvent();
    // The next tick's frame, for the pacer's thread to send at `due`.
    void HoldNextFrame(DmxTime due, std::span<const std::uint8_t> levels);
    // Sends what is due; only needed when a clock was given.
    void Poll() { pacer_.Poll(); }
    // The frame a protocol's goodbye carries after Close.
    Universe LastFrame() const { return pacer_.LastFrame(); }

private:
    SteadyPacerClock steady_clock_;
    const PacerClock& clock_;
    FramePacer pacer_;
    std::optional<PacerThread> thread_;  // last member: stops before the pacer goes
};

}  // namespace lumiroute
