// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/tap_tempo.h"

#include <algorithm>
#include <cmath>

namespace lumiroute {

TapTempo::Result TapTempo::Tap(double at_ms) {
    // A run also ends when time seems to go back: nothing of it can be trusted then.
    if (taps_.empty() || !(at_ms - last_tap_ <= kPauseMs) || at_ms < last_tap_) {
        Reset();
        origin_ = at_ms;
        last_tap_ = at_ms;
        taps_.push_back({0.0, 0.0});
        return Result::Started;
    }
    const double t = at_ms - origin_;
    const Point& last = taps_.back();
    double beats = 1.0;
    if (taps_.size() == 1) {
        if (t - last.time < kMinFirstIntervalMs) return Result::Ignored;
    } else {
        // Measured from where the line puts the latest tap, not from the tap itself:
        // one late tap then does not make the next interval look short.
        const double since = (t - (intercept_ + period_ * last.beat)) / period_;
        if (since < kBounceBeats) return Result::Ignored;
        beats = std::max(1.0, std::round(since));
    }
    last_tap_ = at_ms;
    taps_.push_back({last.beat + beats, t});
    if (taps_.size() > kMaxTaps) taps_.erase(taps_.begin());
    Fit();
    return Result::Fitted;
}

void TapTempo::Reset() {
    taps_.clear();
    period_ = 0.0;
    intercept_ = 0.0;
    factor_ = 1.0;
    last_tap_ = -1e300;
}

void TapTempo::Fit() {
    // A line that does not rise (taps out of order) leaves no tempo.
    const auto line = FitBeatLine(taps_);
    period_ = line ? line->period : 0.0;
    intercept_ = line ? line->intercept : 0.0;
}

bool TapTempo::HasTempo() const { return taps_.size() >= 2 && period_ > 0.0; }

double TapTempo::Bpm() const { return HasTempo() ? 60000.0 / period_ * factor_ : 0.0; }

double TapTempo::TimeOfTapBeat(double n) const { return origin_ + intercept_ + period_ * n; }

double TapTempo::LatestTapBeat() const { return taps_.empty() ? 0.0 : taps_.back().beat; }

double TapTempo::LatestBeatTime() const {
    if (!HasTempo()) return taps_.empty() ? 0.0 : origin_ + taps_.back().time;
    return TimeOfTapBeat(LatestTapBeat());
}

void TapTempo::ScaleBy(double factor) {
    if (std::isfinite(factor) && factor > 0.0) factor_ *= factor;
}

}  // namespace lumiroute
