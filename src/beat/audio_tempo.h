// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules that turn what the audio analysis heard into the clock's tempo and phase.
// Pure: beats and levels with their times in, an estimate out; the caller aligns the
// clock to it (BeatSources does).
//
// - The analysis' tempo is folded into the operator's range by doubling or halving (a
//   tracker that reads 64 or 256 on a 128 song is right about the beats, wrong about
//   which level of them the floor dances to).
// - A beat whose confidence is below the threshold changes nothing: "unsure".
// - The phase is a least-squares line through the recent confident beats, each counted as
//   the nearest whole number of beats of the estimate (beats the analysis missed are
//   skipped beats, beats off the grid are off-beats), so the grid follows the music
//   with less jitter than any one beat has. Two beats in a row well off the grid mean
//   the music changed: the line starts again from them.
// - Beats in a row that name the same tempo, well away from the line's but no octave of
//   it, and lie on its grid are new music as soon as a sure beat is among them: the line
//   starts from the first of them and locks at once (the analysis' own window already
//   held the change back by seconds). A lone beat that names another tempo changes nothing.
// - With no beat for a while (a break) or a level below the silence threshold the
//   estimate stays what it was, and the state says so: the clock coasts.
// - Beats arrive on the program's clock where the sound was heard (the analysis takes
//   its own latency off); `offset_ms` is added on top, a hook for the lag of a room or
//   of a speaker far away.

#include <cstddef>
#include <optional>
#include <vector>

#include "beat/beat_line.h"

namespace lumiroute {

struct AudioTempoOptions {
    double min_bpm = 70.0;  // the operator's range; min_bpm * 2 <= max_bpm
    double max_bpm = 180.0;
    double min_confidence = 0.1;   // the analysis' confidence, 0..1
    double offset_ms = 0.0;        // added to every beat's time
    double break_ms = 2500.0;      // no confident beat for this long: a break
    double silence_dbfs = -55.0;   // a level below this ...
    double silence_ms = 1000.0;    // ... for this long: no sound
    std::size_t fit_beats = 8;     // the line goes through at most this many recent beats
    std::size_t lock_beats = 3;    // and says something once it has this many
    double off_grid_beats = 0.22;  // a beat further than this from the grid is off it
};

// 0 or below, NaN or infinite: nullopt.
std::optional<double> FoldBpm(double bpm, double min_bpm, double max_bpm);

class AudioTempo {
public:
    enum class State {
        Listening,  // nothing confident heard yet
        Unsure,     // beats heard, but below the confidence threshold
        Locked,     // the estimate follows the beats
        Coasting,   // a break: the estimate is the last one
        Silent,     // the input is silent: the estimate is the last one
    };

    struct Estimate {
        double bpm = 0.0;
        double beat_time = 0.0;  // a beat falls here (ms, offset included)
    };

    explicit AudioTempo(AudioTempoOptions options = {});
    const AudioTempoOptions& Options() const { return options_; }
    void SetOptions(const AudioTempoOptions& options);
    // Forgets what was heard (another source was chosen, or a device restarted).
    void Reset();

    // A beat the analysis heard at `at_ms`. Returns the new estimate when this beat
    // moved it; nullopt when the beat changed nothing (unsure, off the grid, too few).
    std::optional<Estimate> Beat(double at_ms, double bpm, double confidence);
    // The input's level at `at_ms`; time passing, for the break and silence rules.
    void Level(double at_ms, double dbfs);
    // Time passing without a report.
    void Elapse(double now_ms);

    State GetState() const { return state_; }
    // The latest confidence heard, clamped to 0..1; 0 in a break or silence.
    double Confidence() const { return confidence_; }
    // The latest estimate, once there is one.
    const std::optional<Estimate>& Latest() const { return latest_; }

private:
    using Point = BeatPoint;
    void Restart(double at_ms, double period_ms);
    bool FitLine();
    std::optional<Estimate> NewTempo(double at_ms, double analysis_period, bool sure);
    void UpdateIdle(double now_ms);

    AudioTempoOptions options_;
    State state_ = State::Listening;
    double confidence_ = 0.0;
    std::optional<Estimate> latest_;
    std::vector<Point> points_;  // relative to origin_
    double origin_ = 0.0;
    double period_ = 0.0;     // ms per beat: the fit's, or the analysis' folded tempo
    double intercept_ = 0.0;  // ms since origin_ of beat 0
    bool fitted_ = false;
    // The line has had a beat at or above the confidence: until then it stands on the
    // analysis' first guesses, which may be an octave off.
    bool line_confident_ = false;
    int off_grid_run_ = 0;
    // The latest beats in a row that named the same tempo other than the line's and lay
    // on its grid (times in ms as heard, beats counted from the first), and the period
    // that tempo has.
    std::vector<Point> pending_;
    double pending_period_ = 0.0;
    double last_beat_ = -1e300;   // the latest confident beat
    double last_heard_ = -1e300;  // the latest beat, confident or not
    double off_beat_ = 0.0;       // the latest beat off the grid
    double quiet_since_ = -1.0;   // the level has been below the threshold since; < 0: not
};

}  // namespace lumiroute
