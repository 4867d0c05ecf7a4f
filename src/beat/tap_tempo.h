// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operator's taps turned into a tempo and a phase. A run of taps lasts until a pause
// of more than kPauseMs; the tempo is the least-squares line through every tap of the
// run against its beat number, so the line also says when each beat falls (the phase).
// Each interval counts as the nearest whole number of beats of the estimate so far: a
// missed tap is two beats, not half the tempo. A tap within kBounceBeats of a beat after
// the previous one is a doubled press (a bouncing key, a nervous finger) and counts for
// nothing. Times are milliseconds on the program's monotonic clock.

#include <cstddef>
#include <vector>

#include "beat/beat_line.h"

namespace lumiroute {

class TapTempo {
public:
    static constexpr double kPauseMs = 2000.0;
    static constexpr double kBounceBeats = 1.0 / 3.0;
    // The shortest interval that the second tap of a run may make: no estimate says yet
    // what a beat is, so a faster pair than the clock's range is a bounce.
    static constexpr double kMinFirstIntervalMs = 60000.0 / 300.0;
    // A run keeps its latest taps only; beyond this many the oldest fall away (the line
    // of a few hundred taps no longer moves anyway).
    static constexpr std::size_t kMaxTaps = 512;

    enum class Result {
        Started,  // the first tap of a run: no tempo yet
        Fitted,   // the tap counted; Bpm() and the phase are the fit's
        Ignored,  // a doubled press
    };

    Result Tap(double at_ms);
    // Forgets the run: the next tap starts a new one.
    void Reset();

    // At least two taps counted in the current run.
    bool HasTempo() const;
    // The fit's tempo, times Factor(). Meaningful only with HasTempo().
    double Bpm() const;
    // When the fit puts the latest tap: where the beat the operator meant falls.
    double LatestBeatTime() const;
    // When the fit puts tap beat `n` of the run (0 is the first tap), at the tapped tempo.
    double TimeOfTapBeat(double n) const;
    // Tap beats from the run's first tap to its latest (missed taps counted).
    double LatestTapBeat() const;
    // Taps counted in the run.
    std::size_t Taps() const { return taps_.size(); }
    // The time of the latest tap that counted (or was ignored): a pause runs from it.
    double LastTapTime() const { return last_tap_; }

    // ×2 and ÷2 of a run: the operator taps half or double time and wants the tempo
    // doubled or halved; further taps of the run keep the factor. A new run starts at 1.
    void ScaleBy(double factor);
    double Factor() const { return factor_; }

private:
    // Points: tap beats and ms since the run's first tap.
    using Point = BeatPoint;
    void Fit();

    std::vector<Point> taps_;
    double origin_ = 0.0;  // the first tap's time; points are kept relative to it
    double last_tap_ = -1e300;
    double period_ = 0.0;     // ms per tap beat, from the fit
    double intercept_ = 0.0;  // ms since origin_ where tap beat 0 falls, from the fit
    double factor_ = 1.0;
};

}  // namespace lumiroute
