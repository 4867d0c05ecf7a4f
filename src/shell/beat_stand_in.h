// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the beat sources (beat/beat_sources.h) until they are merged: the same
// calls, with the plainest rules behind them (the mean of the taps since the last pause,
// the device's word taken as it is). Only beat_panel.h includes it.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/beat_device.h"

namespace lumiroute {

enum class BeatSource { Tap, Audio, Link, Midi };

class BeatSources {
public:
    using Millis = BeatClock::Millis;
    explicit BeatSources(BeatClock& clock) : clock_(clock) {}

    void Choose(BeatSource source, Millis now) {
        (void)now;
        source_ = source;
        confidence_ = 0.0;
        status_ = source == BeatSource::Tap ? "" : "wartet";
    }
    BeatSource Chosen() const { return source_; }

    void Tap(Millis now) {
        if (!taps_.empty() && now - taps_.back() > 2000.0) taps_.clear();
        taps_.push_back(now);
        if (taps_.size() >= 2) {
            const double beat = (taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
            clock_.Align(60000.0 / beat, now, std::round(clock_.BeatAt(now)));
            Operator(now);
        }
    }
    void SetBpm(double bpm, Millis now) {
        clock_.SetTempo(bpm, now);
        Operator(now);
    }
    void Double(Millis now) { SetBpm(clock_.Bpm() * 2.0, now); }
    void Half(Millis now) { SetBpm(clock_.Bpm() / 2.0, now); }
    void Resync(Millis now) { clock_.MakeBarStart(clock_.NextBeat(now)); }

    void Report(const BeatReport& report, Millis t, Millis now) {
        (void)now;
        switch (report.kind) {
            case BeatReport::Beat:
                confidence_ = report.confidence;
                if (source_ == BeatSource::Audio && report.bpm > 0)
                    clock_.Align(report.bpm, t, std::round(clock_.BeatAt(t)));
                status_ = "h\xC3\xB6rt zu";
                break;
            case BeatReport::Tempo:
                if (source_ == BeatSource::Link && report.bpm > 0) clock_.Align(report.bpm, t, report.beat);
                status_ = "verbunden";
                break;
            case BeatReport::Status: status_ = report.ok != 0 ? "bereit" : "ausgefallen"; break;
            default: break;
        }
    }
    std::string StatusText() const { return status_; }
    double Confidence() const { return confidence_; }

    // The operator's tempo, for a peer of a session: the tempo, when and which beat.
    std::function<void(double bpm, Millis t, double beat)> OnOperatorTempo;

private:
    void Operator(Millis now) {
        if (OnOperatorTempo) OnOperatorTempo(clock_.Bpm(), now, clock_.BeatAt(now));
    }

    BeatClock& clock_;
    BeatSource source_ = BeatSource::Tap;
    std::vector<Millis> taps_;
    double confidence_ = 0.0;
    std::string status_;
};

}  // namespace lumiroute
