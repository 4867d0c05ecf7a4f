// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_tempo.h"

#include <algorithm>
#include <cmath>

namespace lumiroute {

namespace {

// A sure beat's tempo this far from the line's, either way, is another octave of it.
constexpr double kOctaveSlack = 1.35;
// How far outside the operator's range a tempo still counts as its edge.
constexpr double kEdgeSlack = 1.03;

// How far one interval may go beyond the range before it no longer counts: beats heard a
// hop early or late make the tempo of one interval swing by some percent.
constexpr double kRangeSlack = 1.15;

// A tempo the analysis names this far from the line's, and not so far as to be another
// octave of it, is new music: a ramp of a few percent stays inside, the next song 7 % faster does not.
constexpr double kNewTempoFrom = 1.06;
constexpr double kNewTempoTo = 1.6;
// Two beats name the same new tempo when their tempi agree this closely.
constexpr double kSameTempo = 0.02;

}  // namespace

std::optional<double> FoldBpm(double bpm, double min_bpm, double max_bpm) {
    if (!std::isfinite(bpm) || bpm <= 0.0) return std::nullopt;
    // The analysis reads a tempo a little off (69.9 for 70): a tempo just outside the
    // range is its edge, not twice or half of it.
    if (bpm >= min_bpm / kEdgeSlack && bpm <= max_bpm * kEdgeSlack) return std::clamp(bpm, min_bpm, max_bpm);
    // Bounded: a tempo of 1e-300 would otherwise double a thousand times.
    for (int i = 0; i < 64 && bpm < min_bpm; ++i) bpm *= 2.0;
    for (int i = 0; i < 64 && bpm > max_bpm; ++i) bpm /= 2.0;
    if (bpm < min_bpm || bpm > max_bpm) return std::nullopt;
    return bpm;
}

AudioTempo::AudioTempo(AudioTempoOptions options) { SetOptions(options); }

void AudioTempo::SetOptions(const AudioTempoOptions& options) {
    options_ = options;
    options_.fit_beats = std::max<std::size_t>(options_.fit_beats, 2);
    options_.lock_beats = std::clamp<std::size_t>(options_.lock_beats, 2, options_.fit_beats);
}

void AudioTempo::Reset() {
    state_ = State::Listening;
    confidence_ = 0.0;
    latest_.reset();
    points_.clear();
    fitted_ = false;
    off_grid_run_ = 0;
    pending_.clear();
    last_beat_ = -1e300;
    last_heard_ = -1e300;
    quiet_since_ = -1.0;
}

void AudioTempo::Restart(double at_ms, double period_ms) {
    points_.clear();
    origin_ = at_ms;
    points_.push_back({0.0, 0.0});
    period_ = period_ms;
    intercept_ = 0.0;
    fitted_ = false;
    off_grid_run_ = 0;
    line_confident_ = false;
    pending_.clear();
}

std::optional<AudioTempo::Estimate> AudioTempo::NewTempo(double t, double analysis_period, bool sure) {
    // The analysis re-reads the tempo only every second or so, and when it does its beats
    // are right at once though it is unsure of them for a while: waiting for two of
    // them off the old grid and then for a new line of lock_beats costs seconds the
    // floor hears. Beats in a row that name the same new tempo and lie on its grid are
    // the new music once a sure one is among them (unsure beats alone hold the line, as
    // everywhere once it is borne out): the line starts from the first of them, on the
    // analysis' tempo (an interval or two say less about it than the analysis' window
    // does) until it has beats enough for a fit of its own.
    const double ratio = period_ / analysis_period;
    const double apart_ratio = std::max(ratio, 1.0 / ratio);
    if (apart_ratio < kNewTempoFrom || apart_ratio > kNewTempoTo) {
        pending_.clear();
        return std::nullopt;
    }
    bool follows = false;
    if (!pending_.empty() && std::abs(pending_period_ / analysis_period - 1.0) <= kSameTempo) {
        const double since = (t - pending_.back().time) / pending_period_;
        const double beats = std::round(since);
        if (beats >= 1.0 && std::abs(since - beats) <= options_.off_grid_beats) {
            pending_.push_back({pending_.back().beat + beats, t});
            if (pending_.size() > options_.fit_beats) pending_.erase(pending_.begin());
            follows = true;
        }
    }
    if (!follows) {
        pending_.assign(1, Point{0.0, t});
        pending_period_ = analysis_period;
    }
    if (!sure || pending_.size() < 2) return std::nullopt;
    const std::vector<Point> heard = pending_;
    Restart(heard.front().time, analysis_period);
    points_.clear();
    for (const Point& p : heard) points_.push_back({p.beat - heard.front().beat, p.time - heard.front().time});
    if (points_.size() < options_.lock_beats || !FitLine()) {
        period_ = analysis_period;
        intercept_ = points_.back().time - analysis_period * points_.back().beat;
        fitted_ = true;
    }
    line_confident_ = true;
    last_beat_ = t;
    state_ = State::Locked;
    latest_ = Estimate{60000.0 / period_, origin_ + intercept_ + period_ * points_.back().beat};
    return latest_;
}

bool AudioTempo::FitLine() {
    const auto line = FitBeatLine(points_);
    if (!line) return false;
    period_ = line->period;
    intercept_ = line->intercept;
    fitted_ = true;
    return true;
}

std::optional<AudioTempo::Estimate> AudioTempo::Beat(double at_ms, double bpm, double confidence) {
    const double t = at_ms + options_.offset_ms;
    confidence_ = std::isfinite(confidence) ? std::clamp(confidence, 0.0, 1.0) : 0.0;
    last_heard_ = t;
    quiet_since_ = -1.0;  // the analysis heard a beat: there is sound
    const auto folded = FoldBpm(bpm, options_.min_bpm, options_.max_bpm);
    if (!folded) {
        state_ = State::Unsure;
        return std::nullopt;
    }
    // The analysis is unsure of itself for its first seconds of music, though its beats
    // mostly fall right: they lock the line at once, and the first sure beat that names
    // another tempo (an octave off, as a first guess may be) starts the line anew.
    const bool sure = confidence_ >= options_.min_confidence;
    const double analysis_period = 60000.0 / *folded;
    const bool was_heard = state_ == State::Locked;
    if (line_confident_ && fitted_ && t >= last_beat_ && t - last_beat_ <= options_.break_ms) {
        if (auto e = NewTempo(t, analysis_period, sure)) return e;
        if (!pending_.empty()) {
            if (!sure) state_ = State::Unsure;
            return std::nullopt;
        }
    }
    // Once sure beats have borne the line out, unsure ones hold it where it is.
    if (!sure && line_confident_) {
        state_ = State::Unsure;
        return std::nullopt;
    }
    if (sure && !line_confident_ && !points_.empty()) {
        line_confident_ = true;
        // The first guesses may also have taken the off-beats (a hi-hat between the
        // kicks): a sure beat away from their grid says where the beats are.
        const double ratio = period_ / analysis_period;
        const double on_line = (t - origin_ - intercept_) / period_;
        const bool off_line = std::abs(on_line - std::round(on_line)) > options_.off_grid_beats;
        if (fitted_ && (ratio < 1.0 / kOctaveSlack || ratio > kOctaveSlack || off_line)) {
            Restart(t, analysis_period);
            line_confident_ = true;
            last_beat_ = t;
            state_ = latest_ ? State::Coasting : State::Listening;
            return std::nullopt;
        }
    }
    if (points_.empty() || t - last_beat_ > options_.break_ms || t < last_beat_) {
        Restart(t, analysis_period);
        line_confident_ = sure;
        last_beat_ = t;
        state_ = latest_ ? State::Coasting : State::Listening;
        return std::nullopt;
    }
    const Point last = points_.back();
    const double rel = t - origin_;
    const double last_fitted = fitted_ ? intercept_ + period_ * last.beat : last.time;
    const double since = (rel - last_fitted) / period_;
    const double beats = std::round(since);
    if (beats < 1.0) return std::nullopt;  // a second detection of the latest beat
    last_beat_ = t;
    // An interval that makes a tempo well beyond the range is counted wrong, whatever
    // the grid says: beats at twice the range's top are never one beat apart.
    const double per_beat = (rel - last.time) / beats;
    const bool in_range =
        per_beat * options_.max_bpm * kRangeSlack >= 60000.0 && per_beat * options_.min_bpm <= 60000.0 * kRangeSlack;
    if (std::abs(since - beats) > options_.off_grid_beats || !in_range) {
        // One beat off the grid is an off-beat or a fill; two in a row are new music.
        if (++off_grid_run_ < 2) {
            off_beat_ = t;
            return std::nullopt;
        }
        // The two beats start the new line, as many beats apart as the range allows; when
        // no whole number does (the analysis hears twice the fastest tempo of the range),
        // the latest beat starts it alone and the off-beats fall away as above.
        const double first = off_beat_;
        const double apart = t - first;
        const double fewest = std::max(1.0, std::ceil(apart * options_.min_bpm / 60000.0));
        const double most = std::floor(apart * options_.max_bpm / 60000.0);
        if (fewest > most) {
            Restart(t, analysis_period);
            return std::nullopt;
        }
        Restart(first, analysis_period);
        points_.push_back({std::clamp(std::round(apart / analysis_period), fewest, most), apart});
        FitLine();
    } else {
        off_grid_run_ = 0;
        points_.push_back({last.beat + beats, rel});
        if (points_.size() > options_.fit_beats) points_.erase(points_.begin());
        FitLine();
    }
    if (points_.size() < options_.lock_beats) {
        if (!was_heard) state_ = latest_ ? State::Coasting : State::Listening;
        return std::nullopt;
    }
    state_ = State::Locked;
    latest_ = Estimate{60000.0 / period_, origin_ + intercept_ + period_ * points_.back().beat};
    return latest_;
}

void AudioTempo::Level(double at_ms, double dbfs) {
    if (std::isfinite(dbfs) && dbfs >= options_.silence_dbfs) {
        quiet_since_ = -1.0;
    } else if (quiet_since_ < 0.0) {
        quiet_since_ = at_ms;
    }
    UpdateIdle(at_ms);
}

void AudioTempo::Elapse(double now_ms) { UpdateIdle(now_ms); }

void AudioTempo::UpdateIdle(double now_ms) {
    const State idle = latest_ ? State::Coasting : State::Listening;
    if (quiet_since_ >= 0.0 && now_ms - quiet_since_ >= options_.silence_ms) {
        state_ = State::Silent;
        confidence_ = 0.0;
        return;
    }
    if (state_ == State::Silent) {
        state_ = idle;
        return;
    }
    if (state_ == State::Locked && now_ms - last_beat_ > options_.break_ms) state_ = idle;
    if (state_ == State::Unsure && now_ms - last_heard_ > options_.break_ms) state_ = idle;
    // Nothing heard lately is nothing to be confident of; the dialog shows no old figure.
    if (state_ != State::Locked && state_ != State::Unsure) confidence_ = 0.0;
}

}  // namespace lumiroute
