// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The least-squares line through beats heard or tapped: time against beat number, so
// its slope is the beat's length and its intercept where beat 0 falls. The tap fit and
// the audio rules both stand on it.

#include <optional>
#include <span>

namespace lumiroute {

struct BeatPoint {
    double beat;  // beats since the first point
    double time;  // ms since the first point
};

struct BeatLine {
    double period;     // ms a beat
    double intercept;  // ms where beat 0 falls
};

// Nothing for fewer than two beats, or points that make no rising line.
std::optional<BeatLine> FitBeatLine(std::span<const BeatPoint> points);

}  // namespace lumiroute
