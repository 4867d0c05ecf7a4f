// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/midi_clock.h"

#include <cmath>

namespace lumiroute {

std::optional<MidiClock::Word> MidiClock::Receive(std::span<const std::uint8_t> bytes, Millis t) {
    if (bytes.empty()) return std::nullopt;
    switch (bytes[0]) {
        case 0xF8:
            fresh_ = false;
            Clock(t);
            if (fresh_) return latest_;
            return std::nullopt;
        case 0xFA: Start(t); break;
        case 0xFB: Continue(t); break;
        case 0xFC: Stop(t); break;
        case 0xF2:
            if (bytes.size() >= 3) SongPosition((bytes[1] & 0x7F) | ((bytes[2] & 0x7F) << 7));
            break;
        default: break;
    }
    return std::nullopt;
}

void MidiClock::Clock(Millis t) {
    // Clocks carry the tempo whether the transport runs or not (most senders keep
    // sending them while stopped), so every one goes into the fit.
    const std::int64_t seq = seq_++;
    pulses_.emplace_back(seq, t);
    constexpr std::size_t kKept = std::size_t{kFitBeats} * kPulsesPerBeat + 1;
    while (pulses_.size() > kKept) pulses_.pop_front();
    if (!running_) return;
    const std::int64_t at = position_++;
    if (at % kPulsesPerBeat != 0) return;
    Word word;
    if (!Fit(seq, word.time, word.bpm)) return;
    const std::int64_t beat = at / kPulsesPerBeat;  // whole: `at` is a multiple of it here
    word.beat = static_cast<double>(beat);
    word.start = start_pending_;
    start_pending_ = false;
    latest_ = word;
    fresh_ = true;
}

bool MidiClock::Fit(std::int64_t seq, Millis& time, double& bpm) const {
    const std::size_t n = pulses_.size();
    if (n < std::size_t{kPulsesPerBeat} + 1) return false;
    // Least squares of time over clock number, relative to the oldest so that the sums
    // stay small.
    const auto [seq0, t0] = pulses_.front();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [s, t] : pulses_) {
        const double x = static_cast<double>(s - seq0);
        const double y = t - t0;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double dn = static_cast<double>(n);
    const double den = dn * sxx - sx * sx;
    if (den <= 0) return false;
    const double slope = (dn * sxy - sx * sy) / den;  // ms per clock
    if (!(slope > 0) || !std::isfinite(slope)) return false;
    const double intercept = (sy - slope * sx) / dn;
    time = t0 + intercept + slope * static_cast<double>(seq - seq0);
    bpm = 60000.0 / (slope * kPulsesPerBeat);
    return true;
}

void MidiClock::Start(Millis t) {
    (void)t;
    running_ = true;
    position_ = 0;
    start_pending_ = true;
}

void MidiClock::Stop(Millis t) {
    (void)t;
    running_ = false;
}

void MidiClock::Continue(Millis t) {
    (void)t;
    running_ = true;
    // From the song's beginning (a pointer set to 0), a Continue is a Start.
    if (position_ == 0) start_pending_ = true;
}

void MidiClock::SongPosition(int sixteenths) {
    if (sixteenths < 0) sixteenths = 0;
    position_ = static_cast<std::int64_t>(sixteenths) * (kPulsesPerBeat / 4);
}

BeatReport MidiClock::Report(const Word& word) {
    BeatReport report;
    report.kind = BeatReport::Tempo;
    report.steady_ns = static_cast<std::int64_t>(std::llround(word.time * 1e6));
    report.bpm = word.bpm;
    report.beat = word.beat;
    report.confidence = 1.0;
    return report;
}

}  // namespace lumiroute
