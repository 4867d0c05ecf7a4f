// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/tap_tempo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace lumiroute {
namespace {

// Uniform in -1..1 from a generator whose output the standard fixes.
double Jitter(std::mt19937& random) { return random() / 2147483648.0 - 1.0; }

TapTempo TapAll(const std::vector<double>& times) {
    TapTempo tap;
    for (double t : times) tap.Tap(t);
    return tap;
}

TEST(TapTempoTest, TwoTapsGiveATempoOneDoesNot) {
    TapTempo tap;
    EXPECT_EQ(tap.Tap(1000.0), TapTempo::Result::Started);
    EXPECT_FALSE(tap.HasTempo());
    EXPECT_EQ(tap.Tap(1500.0), TapTempo::Result::Fitted);
    EXPECT_DOUBLE_EQ(tap.Bpm(), 120.0);
    EXPECT_DOUBLE_EQ(tap.LatestBeatTime(), 1500.0);
}

struct TapCase {
    const char* name;
    std::vector<double> times;
    double bpm;
    double latest_beat;  // where the fit puts the latest tap
    double tap_beats;    // tap beats of the run from its first tap
    friend void PrintTo(const TapCase& c, std::ostream* out) { *out << c.name; }
};

// Steady taps at 120 BPM (500 ms) from 10 s, each case with one fault of the hand.
class TapFitTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapFitTest, FitsTheBeatsTheOperatorMeant) {
    const TapCase& c = GetParam();
    const TapTempo tap = TapAll(c.times);
    EXPECT_NEAR(tap.Bpm(), c.bpm, 1e-9);
    EXPECT_NEAR(tap.LatestBeatTime(), c.latest_beat, 1e-6);
    EXPECT_EQ(tap.LatestTapBeat(), c.tap_beats);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TapFitTest,
    ::testing::Values(TapCase{"steady", {10000, 10500, 11000, 11500, 12000}, 120.0, 12000, 4},
                      TapCase{"missed", {10000, 10500, 11500, 12000}, 120.0, 12000, 4},
                      TapCase{"missedTwo", {10000, 10500, 11000, 12500}, 120.0, 12500, 5},
                      TapCase{"doubled", {10000, 10500, 11000, 11060, 11500}, 120.0, 11500, 3},
                      TapCase{"bounceOnSecond", {10000, 10040, 10500, 11000}, 120.0, 11000, 2},
                      // The run of 90 BPM ends with the pause; only the 150 BPM taps count.
                      TapCase{"pause", {10000, 10666.667, 11333.333, 14000, 14400, 14800}, 150.0, 14800, 2},
                      // Two taps further apart than the pause are two runs of one tap each.
                      TapCase{"slowerThanThePause", {10000, 12100, 14200}, 0.0, 14200, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TapTempoTest, ScaleKeepsTheFactorForTheRunAndANewRunDropsIt) {
    TapTempo tap = TapAll({0, 1000, 2000});
    tap.ScaleBy(2.0);
    EXPECT_DOUBLE_EQ(tap.Bpm(), 120.0);
    tap.Tap(3000);  // still tapping half time
    EXPECT_DOUBLE_EQ(tap.Bpm(), 120.0);
    tap.Tap(6000);
    tap.Tap(7000);
    EXPECT_DOUBLE_EQ(tap.Bpm(), 60.0);
}

// After 8 taps jittered by ±15 ms: the phase within 10 ms for most runs, and at the
// tempos most songs have the tempo within 0.3 BPM for most. A fit's tempo error grows
// with the square of the tempo, so at 174 only the bound of a beat's share holds (the
// benchmark prints the spread).
TEST(TapTempoTest, EightJitteredTapsGiveTempoAndPhaseWithinTheGoal) {
    for (double bpm : {90.0, 128.0, 174.0}) {
        std::vector<double> tempo_error;
        std::vector<double> phase_error;
        for (std::uint32_t seed = 1; seed <= 400; ++seed) {
            std::mt19937 random(seed);
            const double period = 60000.0 / bpm;
            TapTempo tap;
            for (int i = 0; i < 8; ++i) tap.Tap(5000.0 + i * period + 15.0 * Jitter(random));
            tempo_error.push_back(std::abs(tap.Bpm() - bpm));
            phase_error.push_back(std::abs(tap.LatestBeatTime() - (5000.0 + 7 * period)));
        }
        std::sort(tempo_error.begin(), tempo_error.end());
        std::sort(phase_error.begin(), phase_error.end());
        if (bpm <= 128.0) {
            EXPECT_LT(tempo_error[tempo_error.size() / 2], 0.3) << bpm;
        }
        EXPECT_LT(phase_error[phase_error.size() * 9 / 10], 10.0) << bpm;
        EXPECT_LT(tempo_error.back(), bpm * 0.01) << bpm;  // jitter never counts a beat wrong
    }
}

TEST(TapTempoTest, TimeGoingBackStartsANewRun) {
    TapTempo tap = TapAll({5000, 5500, 6000});
    EXPECT_EQ(tap.Tap(4000), TapTempo::Result::Started);
    EXPECT_FALSE(tap.HasTempo());
}

}  // namespace
}  // namespace lumiroute
