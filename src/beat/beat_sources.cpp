// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_sources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/message_text.h"

namespace lumiroute {

namespace {

constexpr double kQuantum = BeatClock::kQuantum;

bool IsSession(BeatSourceKind kind) { return kind == BeatSourceKind::Link || kind == BeatSourceKind::Midi; }

}  // namespace

std::string_view BeatSourceName(BeatSourceKind kind) {
    switch (kind) {
        case BeatSourceKind::Tap: return "tap";
        case BeatSourceKind::Audio: return "audio";
        case BeatSourceKind::Link: return "link";
        case BeatSourceKind::Midi: return "midi";
    }
    return "tap";
}

std::optional<BeatSourceKind> BeatSourceFromName(std::string_view name) {
    for (BeatSourceKind kind : {BeatSourceKind::Tap, BeatSourceKind::Audio, BeatSourceKind::Link, BeatSourceKind::Midi})
        if (name == BeatSourceName(kind)) return kind;
    return std::nullopt;
}

std::string BpmText(double bpm) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, bpm, std::chars_format::fixed, 1);
    std::string s(text, ec == std::errc() ? end : text);
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

BeatSources::BeatSources(BeatClock& clock) : clock_(clock) { told_text_ = StatusText(); }

void BeatSources::Choose(BeatSourceKind kind, Millis now) {
    chosen_ = kind;
    tap_.Reset();
    audio_.Reset();
    audio_.Elapse(now);
    resync_pending_ = false;
    session_known_ = false;
    session_offset_ = 0.0;
    device_words_.clear();
    problem_.clear();
    switch (kind) {
        case BeatSourceKind::Tap: state_ = State::Tapping; break;
        case BeatSourceKind::Audio: state_ = State::Listening; break;
        case BeatSourceKind::Link:
        case BeatSourceKind::Midi: state_ = State::Waiting; break;
    }
    Tell();
}

void BeatSources::Tap(Millis now) {
    const TapTempo::Result result = tap_.Tap(now);
    if (result == TapTempo::Result::Ignored) return;
    if (result == TapTempo::Result::Started) {
        // One tap says no tempo, but after a resync it says where beat 1 is.
        if (resync_pending_) {
            const double beat = std::round(clock_.BeatAt(now));
            clock_.Align(clock_.Bpm(), now, beat);
            MakeBarStartAt(now);
        }
        Tell();
        return;
    }
    const double at = tap_.LatestBeatTime();
    // The tap lands on the clock's nearest beat (half beat when the operator taps at half
    // the tempo and halved it), so the numbering goes on and only the grid moves.
    const double step = std::min(1.0, tap_.Factor());
    const double beat = std::round(clock_.BeatAt(at) / step) * step;
    clock_.Align(tap_.Bpm(), at, beat);
    if (resync_pending_) MakeBarStartAt(at);
    OperatorTempo(at);
    Tell();
}

void BeatSources::SetBpm(double bpm, Millis now) {
    if (!std::isfinite(bpm)) return;
    tap_.Reset();  // a run of taps would otherwise take the old tempo back at the next tap
    clock_.SetTempo(bpm, now);
    OperatorTempo(now);
    Tell();
}

void BeatSources::Double(Millis now) { Scale(2.0, now); }

void BeatSources::Half(Millis now) { Scale(0.5, now); }

void BeatSources::Scale(double factor, Millis now) {
    const double old_bpm = clock_.Bpm();
    const double bpm = std::clamp(old_bpm * factor, BeatClock::kMinBpm, BeatClock::kMaxBpm);
    if (bpm == old_bpm) return;
    const double ratio = bpm / old_bpm;
    const double x = clock_.BeatAt(now);
    const double latest = std::floor(x + 1e-9);
    // The latest beat keeps its time; of the whole numbers it may take, the one that
    // moves the count at `now` least.
    const double number = std::round(x - ratio * (x - latest));
    clock_.Align(bpm, clock_.TimeOfBeat(latest), number);
    tap_.ScaleBy(ratio);
    OperatorTempo(now);
    Tell();
}

void BeatSources::Resync(Millis now) {
    (void)now;
    resync_pending_ = true;
    Tell();
}

void BeatSources::MakeBarStartAt(Millis at) {
    const double before = clock_.BeatAt(at);
    clock_.MakeBarStart(std::round(before));
    session_offset_ += std::round(clock_.BeatAt(at) - before);
    resync_pending_ = false;
}

void BeatSources::Report(BeatSourceKind from, const BeatReport& report, Millis at) {
    if (from != chosen_ || chosen_ == BeatSourceKind::Tap) return;
    switch (report.kind) {
        case BeatReport::Beat: {
            problem_.clear();
            if (const auto estimate = audio_.Beat(at, report.bpm, report.confidence)) {
                AlignToEstimate(*estimate);
                if (resync_pending_) MakeBarStartAt(estimate->beat_time);
            }
            FollowAudioState();
            break;
        }
        case BeatReport::Level:
            problem_.clear();
            audio_.Level(at, report.value);
            FollowAudioState();
            break;
        case BeatReport::Tempo:
            problem_.clear();
            ApplyTempoReport(report, at);
            state_ = State::Following;
            break;
        case BeatReport::Status: {
            // A device's words go into one line of the dialog whatever they hold.
            std::string text = ShortForMessage(std::string_view(report.text, strnlen(report.text, sizeof report.text)));
            if (report.ok == 0) {
                problem_ = text.empty() ? std::string("Gerät antwortet nicht") : text;
                state_ = State::Failed;
            } else {
                problem_.clear();
                device_words_ = text;
                if (chosen_ == BeatSourceKind::Audio) {
                    FollowAudioState();
                } else {
                    state_ = session_known_ ? State::Following : State::Waiting;
                }
            }
            break;
        }
        default: break;
    }
    Tell();
}

void BeatSources::Elapse(Millis now) {
    // A failed device says nothing; that is no break to report over its failure.
    if (chosen_ == BeatSourceKind::Audio && state_ != State::Failed) {
        audio_.Elapse(now);
        FollowAudioState();
    }
    Tell();
}

void BeatSources::SetAudioOptions(const AudioTempoOptions& options) {
    audio_.SetOptions(options);
    Tell();
}

void BeatSources::ApplyTempoReport(const BeatReport& report, Millis at) {
    if (!std::isfinite(report.beat) || !std::isfinite(report.bpm) || report.bpm <= 0.0) return;
    if (!session_known_) {
        // Whole bars only, so the session's beat 1 stays a beat 1 and the count the
        // playback goes by moves as little as it can.
        session_offset_ = std::round((clock_.BeatAt(at) - report.beat) / kQuantum) * kQuantum;
        session_known_ = true;
    }
    clock_.Align(report.bpm, at, report.beat + session_offset_);
    if (resync_pending_) MakeBarStartAt(clock_.TimeOfBeat(clock_.NextBeat(at)));
}

void BeatSources::AlignToEstimate(const AudioTempo::Estimate& estimate) {
    clock_.Align(estimate.bpm, estimate.beat_time, std::round(clock_.BeatAt(estimate.beat_time)));
}

void BeatSources::FollowAudioState() {
    if (chosen_ != BeatSourceKind::Audio) return;
    switch (audio_.GetState()) {
        case AudioTempo::State::Listening: state_ = State::Listening; break;
        case AudioTempo::State::Unsure: state_ = State::Unsure; break;
        case AudioTempo::State::Locked: state_ = State::Locked; break;
        case AudioTempo::State::Coasting: state_ = State::Coasting; break;
        case AudioTempo::State::Silent: state_ = State::Silent; break;
    }
}

void BeatSources::OperatorTempo(Millis at) {
    if (!OnOperatorTempo) return;
    const double offset = IsSession(chosen_) ? session_offset_ : 0.0;
    OnOperatorTempo(clock_.Bpm(), at, clock_.BeatAt(at) - offset);
}

std::string BeatSources::StatusText() const {
    const bool link = chosen_ == BeatSourceKind::Link;
    switch (state_) {
        case State::Tapping: return "Tippen";
        case State::Listening: return "Hört zu";
        case State::Unsure: return "Unsicher";
        case State::Locked: return "Im Takt";
        case State::Coasting: return "Pause – hält " + BpmText(clock_.Bpm()) + " BPM";
        case State::Silent: return "Kein Ton";
        case State::Waiting:
            if (!device_words_.empty()) return device_words_;
            return link ? "Link: wartet" : "MIDI: wartet";
        case State::Following:
            if (!device_words_.empty()) return device_words_;
            return link ? "Link" : "MIDI-Takt";
        case State::Failed: return "Fehler: " + problem_;
    }
    return {};
}

double BeatSources::Confidence() const { return chosen_ == BeatSourceKind::Audio ? audio_.Confidence() : 0.0; }

int BeatSources::Listen(std::function<void()> listener) {
    listeners_.emplace_back(++next_key_, std::move(listener));
    return next_key_;
}

void BeatSources::Unlisten(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
}

void BeatSources::Tell() {
    std::string text = StatusText();
    const double confidence = Confidence();
    if (text == told_text_ && confidence == told_confidence_ && chosen_ == told_kind_ &&
        resync_pending_ == told_resync_)
        return;
    told_text_ = std::move(text);
    told_confidence_ = confidence;
    told_kind_ = chosen_;
    told_resync_ = resync_pending_;
    // A copy: a listener may unlisten itself.
    const auto listeners = listeners_;
    for (const auto& [key, listener] : listeners) listener();
}

}  // namespace lumiroute
