// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/beat_panel.h"

#include <cmath>
#include <cstdio>

namespace lumiroute {

namespace {

// A lamp shown at the very time of a beat shows that beat, though the beat's time,
// turned back into a beat number, may fall a rounding error short of it.
constexpr BeatPanel::Millis kOnTheBeat = 0.01;

double Rounded(double value, double steps) { return std::round(value * steps) / steps; }

}  // namespace

std::string_view BeatSourceCaption(BeatSource source) {
    switch (source) {
        case BeatSource::Tap: return "Tippen";
        case BeatSource::Audio: return "Musik";
        case BeatSource::Link: return "Link";
        case BeatSource::Midi: return "MIDI";
    }
    return "";
}

BeatPanel::BeatPanel(BeatClock& clock, BeatSources& sources, Control& window)
    : clock_(clock), sources_(sources), window_(window) {
    window_watch_ = window_.AddWatcher([this](Control&) { Refresh(); });
    sources_key_ = sources_.Listen([this] { Refresh(); });
    sources_.OnOperatorTempo = [this](double bpm, Millis t, double beat) {
        if (OnOperatorTempo) OnOperatorTempo(bpm, t, beat);
    };
    Refresh();
}

BeatPanel::~BeatPanel() {
    window_.RemoveWatcher(window_watch_);
    sources_.Unlisten(sources_key_);
    sources_.OnOperatorTempo = nullptr;
}

bool BeatPanel::Tap() {
    if (!Takes()) return false;
    const Millis now = Now();
    sources_.Tap(now);
    state_.beat_in_bar = clock_.BeatInBar(now + kOnTheBeat);
    Refresh();
    return true;
}

bool BeatPanel::SetBpm(double bpm) {
    if (!Takes() || !(bpm >= BeatClock::kMinBpm && bpm <= BeatClock::kMaxBpm)) return false;
    sources_.SetBpm(bpm, Now());
    Refresh();
    return true;
}

bool BeatPanel::Double() {
    if (!Takes()) return false;
    sources_.Double(Now());
    Refresh();
    return true;
}

bool BeatPanel::Half() {
    if (!Takes()) return false;
    sources_.Half(Now());
    Refresh();
    return true;
}

bool BeatPanel::Resync() {
    if (!Takes()) return false;
    sources_.Resync(Now());
    Refresh();
    return true;
}

bool BeatPanel::Choose(BeatSource source) {
    if (!Takes()) return false;
    if (source == sources_.Chosen()) return true;
    failure_.clear();
    sources_.Choose(source, Now());
    Refresh();
    if (OnSourceChosen) OnSourceChosen(source);
    return true;
}

bool BeatPanel::SetInBeats(bool on) {
    if (!Takes()) return false;
    if (on == state_.in_beats) return true;
    state_.in_beats = on;
    if (OnInBeats) OnInBeats(on);
    for (const auto& [key, listener] : listeners_) listener();
    return true;
}

void BeatPanel::Report(BeatSource from, const BeatReport& report, Millis t) {
    // A device that works again says so, and its word replaces the failure.
    if (from == sources_.Chosen() && report.kind == BeatReport::Status && report.ok != 0) failure_.clear();
    sources_.Report(from, report, t);
    Refresh();
}

void BeatPanel::Elapse() {
    sources_.Elapse(Now());
    Refresh();
}

void BeatPanel::DeviceFailed(BeatSource source, const std::string& why) {
    if (source != sources_.Chosen()) return;
    failure_ = why;
    Refresh();
}

void BeatPanel::ShowBeat(Millis now) {
    const int beat = clock_.BeatInBar(now + kOnTheBeat);
    if (beat == state_.beat_in_bar) return;
    state_.beat_in_bar = beat;
    for (const auto& [key, listener] : listeners_) listener();
}

BeatPanel::Millis BeatPanel::NextBeatTime(Millis now) const {
    double beat = clock_.NextBeat(now);
    // A beat that falls on `now` is the one being shown.
    if (clock_.TimeOfBeat(beat) <= now + kOnTheBeat) beat += 1.0;
    return clock_.TimeOfBeat(beat);
}

int BeatPanel::Listen(std::function<void()> listener) {
    listeners_.emplace_back(++next_key_, std::move(listener));
    return next_key_;
}

void BeatPanel::Unlisten(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
}

void BeatPanel::Refresh() {
    BeatPanelState now = state_;
    now.source = sources_.Chosen();
    now.bpm = Rounded(clock_.Bpm(), 10.0);
    now.tempo = TempoText(clock_.Bpm());
    now.listening = now.source != BeatSource::Tap;
    now.confidence = now.listening ? Rounded(sources_.Confidence(), 100.0) : 0.0;
    now.status = failure_.empty() ? sources_.StatusText() : failure_;
    now.enabled = Takes();
    if (now == state_) return;
    state_ = std::move(now);
    for (const auto& [key, listener] : listeners_) listener();
}

}  // namespace lumiroute
