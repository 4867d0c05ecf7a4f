// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/beat_panel.h"

#include <cmath>
#include <cstdio>

namespace lumiroute {

namespace {

struct SourceNames {
    BeatSource source;
    std::string_view word;
    std::string_view caption;
};
constexpr SourceNames kNames[] = {
    {BeatSource::Tap, "tap", "Tippen"},
    {BeatSource::Audio, "audio", "Musik"},
    {BeatSource::Link, "link", "Link"},
    {BeatSource::Midi, "midi", "MIDI"},
};

const SourceNames& NamesOf(BeatSource source) {
    for (const SourceNames& n : kNames)
        if (n.source == source) return n;
    return kNames[0];
}

double Rounded(double value, double steps) { return std::round(value * steps) / steps; }

}  // namespace

std::string_view BeatSourceWord(BeatSource source) { return NamesOf(source).word; }
std::string_view BeatSourceCaption(BeatSource source) { return NamesOf(source).caption; }

std::optional<BeatSource> BeatSourceOfWord(std::string_view word) {
    for (const SourceNames& n : kNames)
        if (n.word == word) return n.source;
    return std::nullopt;
}

std::string TempoText(double bpm) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f BPM", Rounded(bpm, 10.0));
    std::string s(text);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

BeatPanel::BeatPanel(BeatClock& clock, BeatSources& sources, Control& window)
    : clock_(clock), sources_(sources), window_(window) {
    window_watch_ = window_.AddWatcher([this](Control&) { Refresh(); });
    sources_.OnOperatorTempo = [this](double bpm, Millis t, double beat) {
        if (OnOperatorTempo) OnOperatorTempo(bpm, t, beat);
    };
    Refresh();
}

BeatPanel::~BeatPanel() {
    window_.RemoveWatcher(window_watch_);
    sources_.OnOperatorTempo = nullptr;
}

bool BeatPanel::Tap() {
    if (!Takes()) return false;
    const Millis now = Now();
    sources_.Tap(now);
    state_.beat_in_bar = clock_.BeatInBar(now);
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

void BeatPanel::Report(const BeatReport& report, Millis t) {
    // A device that works again says so, and its word replaces the failure.
    if (report.kind == BeatReport::Status && report.ok != 0) failure_.clear();
    sources_.Report(report, t, Now());
    Refresh();
}

void BeatPanel::DeviceFailed(BeatSource source, const std::string& why) {
    if (source != sources_.Chosen()) return;
    failure_ = why;
    Refresh();
}

void BeatPanel::ShowBeat(Millis now) {
    const int beat = clock_.BeatInBar(now);
    if (beat == state_.beat_in_bar) return;
    state_.beat_in_bar = beat;
    for (const auto& [key, listener] : listeners_) listener();
}

BeatPanel::Millis BeatPanel::NextBeatTime(Millis now) const {
    double beat = clock_.NextBeat(now);
    // A beat that falls on `now` is the one being shown.
    if (clock_.TimeOfBeat(beat) <= now) beat += 1.0;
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
