// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The beat sources and their settings (beat/beat_sources.h, beat/beat_settings.h), or
// until those are built here a stand-in with the same calls and the plainest rules
// behind them: the mean of the taps since the last pause, a device's word taken as it
// is. Only the beat panel and the start-up include this.

#if __has_include("beat/beat_sources.h")
#include "beat/beat_settings.h"
#include "beat/beat_sources.h"
#else

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "beat/beat_clock.h"
#include "beat/beat_device.h"

namespace lumiroute {

enum class BeatSourceKind { Tap, Audio, Link, Midi };

inline std::string_view BeatSourceName(BeatSourceKind kind) {
    constexpr std::string_view names[] = {"tap", "audio", "link", "midi"};
    return names[static_cast<int>(kind)];
}
inline std::optional<BeatSourceKind> BeatSourceFromName(std::string_view name) {
    for (int k = 0; k < 4; ++k)
        if (BeatSourceName(static_cast<BeatSourceKind>(k)) == name) return static_cast<BeatSourceKind>(k);
    return std::nullopt;
}
inline std::string BpmText(double bpm) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", std::round(bpm * 10.0) / 10.0);
    std::string s(text);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

class BeatSources {
public:
    using Millis = BeatClock::Millis;
    explicit BeatSources(BeatClock& clock) : clock_(clock) {}
    BeatSources(const BeatSources&) = delete;
    BeatSources& operator=(const BeatSources&) = delete;

    void Choose(BeatSourceKind kind, Millis) {
        chosen_ = kind;
        confidence_ = 0.0;
        status_ = kind == BeatSourceKind::Tap ? "" : "wartet";
        Tell();
    }
    BeatSourceKind Chosen() const { return chosen_; }

    void Tap(Millis now) {
        if (!taps_.empty() && now - taps_.back() > 2000.0) taps_.clear();
        taps_.push_back(now);
        if (resync_) {
            resync_ = false;
            clock_.MakeBarStart(std::round(clock_.BeatAt(now)));
        }
        if (taps_.size() < 2) return;
        const double beat = (taps_.back() - taps_.front()) / static_cast<double>(taps_.size() - 1);
        clock_.Align(60000.0 / beat, now, std::round(clock_.BeatAt(now)));
        OperatorTempo(now);
    }
    void SetBpm(double bpm, Millis now) {
        clock_.SetTempo(bpm, now);
        OperatorTempo(now);
    }
    void Double(Millis now) { SetBpm(clock_.Bpm() * 2.0, now); }
    void Half(Millis now) { SetBpm(clock_.Bpm() / 2.0, now); }
    void Resync(Millis now) {
        if (chosen_ == BeatSourceKind::Tap) {
            resync_ = true;
        } else {
            clock_.MakeBarStart(clock_.NextBeat(now));
        }
    }
    bool ResyncPending() const { return resync_; }

    void Report(BeatSourceKind from, const BeatReport& report, Millis at) {
        if (from != chosen_) return;
        switch (report.kind) {
            case BeatReport::Beat:
                confidence_ = report.confidence;
                if (report.bpm > 0) clock_.Align(report.bpm, at, std::round(clock_.BeatAt(at)));
                status_ = "H\xC3\xB6rt zu";
                break;
            case BeatReport::Tempo:
                if (report.bpm > 0) clock_.Align(report.bpm, at, report.beat);
                status_ = "Link";
                break;
            case BeatReport::Status:
                status_ = report.ok != 0 ? std::string(report.text) : "Fehler: " + std::string(report.text);
                break;
            default: break;
        }
        Tell();
    }
    void Elapse(Millis) {}

    std::string StatusText() const { return status_; }
    double Confidence() const { return chosen_ == BeatSourceKind::Audio ? confidence_ : 0.0; }

    std::function<void(double bpm, Millis at, double beat)> OnOperatorTempo;
    int Listen(std::function<void()> listener) {
        listeners_.emplace_back(++next_key_, std::move(listener));
        return next_key_;
    }
    void Unlisten(int key) {
        std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
    }

private:
    void OperatorTempo(Millis at) {
        if (OnOperatorTempo) OnOperatorTempo(clock_.Bpm(), at, clock_.BeatAt(at));
        Tell();
    }
    void Tell() {
        for (const auto& [key, listener] : listeners_) listener();
    }

    BeatClock& clock_;
    BeatSourceKind chosen_ = BeatSourceKind::Tap;
    std::vector<Millis> taps_;
    bool resync_ = false;
    double confidence_ = 0.0;
    std::string status_;
    std::vector<std::pair<int, std::function<void()> > > listeners_;
    int next_key_ = 0;
};

struct BeatSettings {
    BeatSourceKind source = BeatSourceKind::Tap;
    std::string audio_input;
    double min_bpm = 70.0;
    double max_bpm = 180.0;
    bool link = false;
    std::string problem;
};

inline BeatSettings ReadBeatSettings(Settings& settings) {
    BeatSettings s;
    auto bad = [&s](const SettingEntry& e) {
        if (!s.problem.empty()) s.problem += '\n';
        s.problem +=
            "lumiroute: " + e.origin + ": " + e.key + " = " + e.value + " is not understood; the default holds";
    };
    for (const SettingEntry& e : settings.Declare({"beat_source", "audio_input", "bpm_range", "link"})) {
        if (e.key == "beat_source") {
            if (const auto kind = BeatSourceFromName(e.value))
                s.source = *kind;
            else
                bad(e);
        } else if (e.key == "audio_input") {
            s.audio_input = e.value;
        } else if (e.key == "bpm_range") {
            double lo = 0, hi = 0;
            char tail = 0;
            if (std::sscanf(e.value.c_str(), "%lf - %lf %c", &lo, &hi, &tail) == 2 && lo >= 30 && lo * 2 <= hi &&
                hi <= 300) {
                s.min_bpm = lo;
                s.max_bpm = hi;
            } else {
                bad(e);
            }
        } else if (e.value == "on" || e.value == "off") {
            s.link = e.value == "on";
        } else {
            bad(e);
        }
    }
    return s;
}

}  // namespace lumiroute

#endif
