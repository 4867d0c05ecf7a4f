// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_clock.h"

#include <algorithm>
#include <cmath>

namespace lumiroute {

namespace {

// A beat number that lands a hair before a whole beat through rounding counts as that
// beat: a nanosecond is far below anything a step can show.
constexpr double kBeatSlack = 1e-9;

double Clamped(double bpm) {
    if (!std::isfinite(bpm)) return BeatClock::kDefaultBpm;
    return std::clamp(bpm, BeatClock::kMinBpm, BeatClock::kMaxBpm);
}

}  // namespace

double BeatClock::NextBeat(Millis t) const { return std::ceil(BeatAt(t) - kBeatSlack); }

double BeatClock::NextBarStart(Millis t) const {
    const double beat = NextBeat(t);
    const double q = kQuantum;
    return std::ceil(beat / q - kBeatSlack / q) * q;
}

int BeatClock::BeatInBar(Millis t) const {
    const double beat = std::floor(BeatAt(t) + kBeatSlack);
    const double in_bar = beat - std::floor(beat / kQuantum) * kQuantum;
    return static_cast<int>(in_bar) + 1;
}

void BeatClock::SetTempo(double bpm, Millis now) {
    anchor_beat_ = BeatAt(now);
    anchor_time_ = now;
    bpm_ = Clamped(bpm);
    Tell(Change::Tempo);
}

void BeatClock::Align(double bpm, Millis t, double beat) {
    anchor_time_ = t;
    anchor_beat_ = beat;
    bpm_ = Clamped(bpm);
    Tell(Change::Tempo);
}

void BeatClock::MakeBarStart(double beat) {
    const double whole = std::round(beat);
    const double in_bar = whole - std::floor(whole / kQuantum) * kQuantum;
    anchor_beat_ -= in_bar;  // `whole` is now numbered whole - in_bar, a multiple of 4
    resync_beat_ = whole - in_bar;
    Tell(Change::Resync);
}

int BeatClock::Listen(std::function<void(Change)> listener) {
    listeners_.emplace_back(++next_key_, std::move(listener));
    return next_key_;
}

void BeatClock::Unlisten(int key) {
    std::erase_if(listeners_, [key](const auto& l) { return l.first == key; });
}

void BeatClock::Tell(Change change) {
    for (const auto& [key, listener] : listeners_) listener(change);
}

}  // namespace lumiroute
