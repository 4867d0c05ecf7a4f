// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI clock as a session's word: the tempo fitted over the beats' pulses, steady under
// a USB port's jitter, and the transport's Start, Stop, Continue and song position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "beat/midi_clock.h"

namespace lumiroute {
namespace {

constexpr std::uint8_t kClock = 0xF8, kStart = 0xFA, kContinue = 0xFB, kStop = 0xFC;

struct Sender {
    double bpm = 128.0;
    double origin = 1000.0;  // where pulse 0 falls
    double jitter = 0.0;     // each pulse off by up to this, either way
    std::mt19937 random{7};
    std::int64_t pulse = 0;  // the sender's next pulse, counted from `origin`

    double TrueTime(std::int64_t p) const { return origin + static_cast<double>(p) * 60000.0 / bpm / 24.0; }
    // The next clock; the word it brought.
    std::optional<MidiClock::Word> Clock(MidiClock& clock) {
        std::uniform_real_distribution<double> off(-jitter, jitter);
        const double t = TrueTime(pulse++) + (jitter > 0 ? off(random) : 0.0);
        const std::uint8_t b[] = {kClock};
        return clock.Receive(b, t);
    }
    void Send(MidiClock& clock, std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> b(bytes);
        clock.Receive(b, TrueTime(pulse) - 1.0);
    }
};

// The worst errors over many senders' jitter: of the word at beat 2 (two beats of
// pulses), and of every word after it.
struct Errors {
    double bpm_at_2 = 0, bpm_after = 0, time = 0;
    std::vector<double> at_2;
};

Errors Listen(unsigned senders, int beats) {
    Errors e;
    for (unsigned seed = 1; seed <= senders; ++seed) {
        MidiClock clock;
        Sender s;
        s.jitter = 1.0;
        s.random.seed(seed);
        s.Send(clock, {kStart});
        for (int k = 0; k < 24 * beats; ++k) {
            const std::int64_t p = s.pulse;
            const auto word = s.Clock(clock);
            if (p % 24 != 0 || p < 24) {
                EXPECT_FALSE(word) << "pulse " << p;  // a word a beat, once a beat is heard
                continue;
            }
            EXPECT_TRUE(word) << "pulse " << p;
            if (!word) continue;
            EXPECT_EQ(word->beat, static_cast<double>(p / 24));
            if (p < 48) continue;
            const double bpm = std::fabs(word->bpm - 128.0);
            if (p == 48) e.at_2.push_back(bpm);
            (p == 48 ? e.bpm_at_2 : e.bpm_after) = std::max(p == 48 ? e.bpm_at_2 : e.bpm_after, bpm);
            e.time = std::max(e.time, std::fabs(word->time - s.TrueTime(p)));
        }
    }
    return e;
}

TEST(MidiClock, SteadyClockWithJitterGivesTempoAndBeatsAfterTwoBeats) {
    Errors e = Listen(200, 16);
    std::sort(e.at_2.begin(), e.at_2.end());
    const double p95 = e.at_2[e.at_2.size() * 95 / 100];
    std::printf(
        "MIDI clock, 128 BPM, +-1 ms a pulse, 200 senders: tempo error at beat 2 median %.3f, 95th "
        "percentile %.3f, worst %.3f BPM; from beat 3 on worst %.3f BPM; beat times worst %.3f ms\n",
        e.at_2[e.at_2.size() / 2], p95, e.bpm_at_2, e.bpm_after, e.time);
    // Two beats of pulses are 49 times: with +-1 ms on each, no line through them does
    // better than about 0.04 BPM's spread, so one word in a hundred at beat 2 lies past
    // 0.1; from beat 3 on every one is within it.
    EXPECT_LT(p95, 0.1);
    EXPECT_LT(e.bpm_at_2, 0.15);
    EXPECT_LT(e.bpm_after, 0.1);
    EXPECT_LT(e.time, 2.0);
}

TEST(MidiClock, FollowsATempoChangeWithinTheFitsBeats) {
    MidiClock clock;
    Sender s;
    for (int k = 0; k < 24 * 8; ++k) s.Clock(clock);
    // 128 -> 140 BPM from the next pulse on, the grid going on from where it stands.
    const double at = s.TrueTime(s.pulse);
    const std::int64_t from = s.pulse;
    s.bpm = 140.0;
    s.origin = at - static_cast<double>(from) * 60000.0 / 140.0 / 24.0;
    std::optional<MidiClock::Word> last;
    for (int k = 0; k < 24 * MidiClock::kFitBeats + 1; ++k)
        if (auto w = s.Clock(clock)) last = w;
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->bpm, 140.0, 1e-6);
}

TEST(MidiClock, TransportStartStopContinueAndSongPosition) {
    MidiClock clock;
    Sender s;
    // A sender already running: its first clock heard counts as beat 0.
    for (int k = 0; k < 24 * 2 + 5; ++k) s.Clock(clock);
    ASSERT_TRUE(clock.Latest());
    EXPECT_EQ(clock.Latest()->beat, 2.0);
    EXPECT_FALSE(clock.Latest()->start);

    // Start: the next clock is beat 0, told at once since the tempo is known.
    s.Send(clock, {kStart});
    auto w = s.Clock(clock);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->beat, 0.0);
    EXPECT_TRUE(w->start);
    EXPECT_NEAR(w->bpm, 128.0, 1e-6);
    for (int k = 0; k < 30; ++k) s.Clock(clock);  // 31 clocks: beat 1 and 7 clocks
    EXPECT_EQ(clock.Pulse(), 31);
    EXPECT_FALSE(clock.Latest()->start);

    // Stopped, clocks still carry the tempo but the song stays where it is...
    s.Send(clock, {kStop});
    EXPECT_FALSE(clock.Running());
    for (int k = 0; k < 24; ++k) EXPECT_FALSE(s.Clock(clock));
    EXPECT_EQ(clock.Pulse(), 31);
    // ...and Continue goes on from there: the next beat is beat 2, 18 clocks on.
    s.Send(clock, {kContinue});
    for (int k = 0; k < 17; ++k) EXPECT_FALSE(s.Clock(clock));
    w = s.Clock(clock);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->beat, 2.0);
    EXPECT_FALSE(w->start);

    // The song position pointer (in sixteenths, LSB first): 0x81 0x00 is 129 sixteenths,
    // 32 beats and one sixteenth; the next beat after it is 33, 19 clocks on.
    s.Send(clock, {kStop});
    s.Send(clock, {0xF2, 0x01, 0x01});
    EXPECT_EQ(clock.Pulse(), 129 * 6);
    s.Send(clock, {kContinue});
    for (int k = 0; k < 18; ++k) EXPECT_FALSE(s.Clock(clock)) << k;
    w = s.Clock(clock);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->beat, 33.0);

    // A Continue from the song's start is a start.
    s.Send(clock, {kStop});
    s.Send(clock, {0xF2, 0x00, 0x00});
    s.Send(clock, {kContinue});
    w = s.Clock(clock);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->start);
    EXPECT_EQ(w->beat, 0.0);

    // As BeatSources takes it.
    const BeatReport r = MidiClock::Report(*w);
    EXPECT_EQ(r.kind, BeatReport::Tempo);
    EXPECT_EQ(r.beat, 0.0);
    EXPECT_EQ(r.steady_ns, std::llround(w->time * 1e6));
}

TEST(MidiClock, ATempoNeedsAWholeBeatOfPulses) {
    MidiClock clock;
    Sender s;
    s.Send(clock, {kStart});
    for (int k = 0; k < 24; ++k) EXPECT_FALSE(s.Clock(clock)) << k;  // beat 0 passes untold
    EXPECT_TRUE(s.Clock(clock));                                     // beat 1
    // Junk and short messages are ignored.
    const std::vector<std::uint8_t> junk[] = {{}, {0xF2, 0x05}, {0x90, 1, 2}, {0xFE}};
    for (const auto& j : junk) EXPECT_FALSE(clock.Receive(j, 0.0));
    EXPECT_EQ(clock.Pulse(), 25);
}

}  // namespace
}  // namespace lumiroute
