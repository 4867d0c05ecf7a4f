// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_clock.h"

#include <cmath>

#include <gtest/gtest.h>

namespace lumiroute {
namespace {

// An hour at 128 BPM, with the clock re-anchored ten times a second as a source does
// when it repeats the same tempo: the grid must stay the ideal one.
TEST(BeatClockTest, AnHourAt128BpmStaysOnTheIdealGrid) {
    BeatClock clock;
    const double start = 12345.678;
    const double period = 60000.0 / 128.0;
    clock.Align(128.0, start, 0.0);
    double worst = 0.0;
    for (int tick = 1; tick <= 36000; ++tick) {
        const double now = start + tick * 100.0;
        clock.SetTempo(128.0, now);
        const double next = clock.NextBeat(now);
        worst = std::max(worst, std::abs(clock.TimeOfBeat(next) - (start + next * period)));
    }
    EXPECT_EQ(clock.NextBeat(start + 3600000.0), 7680.0);
    EXPECT_LT(worst, 1e-3);
}

TEST(BeatClockTest, NextBeatAndBarStartCountAWholeBeatAsItsOwn) {
    BeatClock clock;
    clock.Align(120.0, 1000.0, 0.0);  // beats every 500 ms from 1000
    EXPECT_EQ(clock.NextBeat(1000.0), 0.0);
    EXPECT_EQ(clock.NextBeat(1000.1), 1.0);
    EXPECT_EQ(clock.NextBarStart(1000.0), 0.0);
    EXPECT_EQ(clock.NextBarStart(1000.1), 4.0);
    EXPECT_EQ(clock.NextBarStart(clock.TimeOfBeat(4.0)), 4.0);
    EXPECT_EQ(clock.BeatInBar(clock.TimeOfBeat(3.0)), 4);
    EXPECT_EQ(clock.BeatInBar(clock.TimeOfBeat(4.0)), 1);
    EXPECT_EQ(clock.BeatInBar(clock.TimeOfBeat(-1.0)), 4);
}

TEST(BeatClockTest, MakeBarStartRenumbersWithoutMovingTheGrid) {
    BeatClock clock;
    clock.Align(120.0, 0.0, 0.0);
    int resyncs = 0;
    clock.Listen([&](BeatClock::Change change) { resyncs += change == BeatClock::Change::Resync; });
    const double t = clock.TimeOfBeat(6.0);
    clock.MakeBarStart(6.0);
    EXPECT_EQ(resyncs, 1);
    EXPECT_EQ(clock.BeatInBar(t), 1);
    EXPECT_DOUBLE_EQ(clock.BeatAt(t), 4.0);
    EXPECT_EQ(clock.ResyncBeat(), 4.0);
    EXPECT_DOUBLE_EQ(clock.TimeOfBeat(5.0), t + 500.0);  // the grid stayed
    EXPECT_EQ(clock.NextBarStart(t + 1.0), 8.0);
    // Beat numbers below zero fold into bars as well.
    clock.MakeBarStart(-3.0);
    EXPECT_EQ(clock.ResyncBeat(), -4.0);
}

TEST(BeatClockTest, TempoIsClampedAndAnUnusableOneIsTheDefault) {
    BeatClock clock;
    clock.SetTempo(1000.0, 0.0);
    EXPECT_EQ(clock.Bpm(), BeatClock::kMaxBpm);
    clock.SetTempo(1.0, 0.0);
    EXPECT_EQ(clock.Bpm(), BeatClock::kMinBpm);
    clock.SetTempo(NAN, 0.0);
    EXPECT_EQ(clock.Bpm(), BeatClock::kDefaultBpm);
}

}  // namespace
}  // namespace lumiroute
