// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/audio_tempo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace lumiroute {
namespace {

struct FoldCase {
    double bpm;
    double lo, hi;
    std::optional<double> folded;
};

TEST(AudioTempoTest, FoldsIntoTheOperatorsRange) {
    const std::vector<FoldCase> cases = {
        {128, 70, 180, 128},
        {64, 70, 180, 128},
        {256, 70, 180, 128},
        {32, 70, 180, 128},
        {360, 70, 180, 180},
        // Just outside the range is its edge: the analysis reads 69.9 for 70.
        {181, 70, 180, 180},
        {69.9, 70, 180, 70},
        {186, 70, 180, 93},
        {67, 70, 180, 134},
        {70, 70, 180, 70},
        {180, 70, 180, 180},
        {250, 100, 200, 125},
        {99, 100, 200, 100},
        {96, 100, 200, 192},
        {0, 70, 180, std::nullopt},
        {-120, 70, 180, std::nullopt},
        {NAN, 70, 180, std::nullopt},
        {INFINITY, 70, 180, std::nullopt},
        {1e-300, 70, 180, std::nullopt},
    };
    for (const FoldCase& c : cases) {
        const auto folded = FoldBpm(c.bpm, c.lo, c.hi);
        ASSERT_EQ(folded.has_value(), c.folded.has_value()) << c.bpm;
        if (folded) {
            EXPECT_DOUBLE_EQ(*folded, *c.folded) << c.bpm;
        }
    }
}

// Beats of a steady tempo as an analysis hears them: each off by up to `jitter_ms`.
class Music {
public:
    Music(AudioTempo& rules, std::uint32_t seed) : rules_(rules), random_(seed) {}
    double jitter_ms = 10.0;
    double reported_bpm = 0.0;  // what the analysis says; 0: the true tempo
    double confidence = 0.8;
    // Plays beats at `bpm` from beat time `t` until `until`; returns the next beat time.
    double Play(double t, double bpm, double until) {
        const double period = 60000.0 / bpm;
        for (; t < until; t += period) {
            const double heard = t + jitter_ms * (random_() / 2147483648.0 - 1.0);
            rules_.Level(heard, -12.0);
            if (auto e = rules_.Beat(heard, reported_bpm > 0 ? reported_bpm : bpm, confidence))
                estimates.push_back({t, bpm, *e});
        }
        return t;
    }
    struct Heard {
        double true_time;
        double true_bpm;
        AudioTempo::Estimate estimate;
        // How far the estimate's grid is from the true beat, in ms.
        double PhaseError() const {
            const double period = 60000.0 / estimate.bpm;
            const double d = std::remainder(true_time - estimate.beat_time, period);
            return std::abs(d);
        }
    };
    std::vector<Heard> estimates;

private:
    AudioTempo& rules_;
    std::mt19937 random_;
};

TEST(AudioTempoTest, LocksWithinFourSecondsAndThenJittersLessThanTheBeats) {
    for (double bpm : {70.0, 128.0, 175.0}) {
        AudioTempo rules;
        Music music(rules, 7);
        music.jitter_ms = 12.0;
        music.Play(1000.0, bpm, 61000.0);
        ASSERT_FALSE(music.estimates.empty());
        const auto& first = music.estimates.front();
        EXPECT_LT(first.true_time - 1000.0, 4000.0) << bpm;
        EXPECT_EQ(rules.GetState(), AudioTempo::State::Locked);
        double worst = 0.0;
        for (const auto& h : music.estimates) {
            if (h.true_time < 5000.0) continue;
            EXPECT_NEAR(h.estimate.bpm, bpm, bpm * 0.01) << bpm << " at " << h.true_time;
            worst = std::max(worst, h.PhaseError());
        }
        EXPECT_LT(worst, 12.0) << bpm;
    }
}

TEST(AudioTempoTest, AnalysisAtTwiceOrHalfTheTempoIsFoldedAndItsOffBeatsSkipped) {
    // Hearing 2 beats to every beat of the range (a tracker on the hi-hat at 240).
    AudioTempo rules;
    Music music(rules, 3);
    music.Play(0.0, 240.0, 20000.0);
    ASSERT_FALSE(music.estimates.empty());
    EXPECT_NEAR(music.estimates.back().estimate.bpm, 120.0, 0.5);
    EXPECT_LT(music.estimates.back().PhaseError(), 10.0);
    // Half: 60 reported, beats every second.
    AudioTempo half;
    Music slow(half, 4);
    slow.Play(0.0, 60.0, 20000.0);
    ASSERT_FALSE(slow.estimates.empty());
    // Beats are heard only every other beat of the folded 120: a missed beat each time.
    EXPECT_NEAR(slow.estimates.back().estimate.bpm, 120.0, 0.5);
}

TEST(AudioTempoTest, UnsureFirstBeatsLockUntilSureBeatsBearTheLineOut) {
    AudioTempo rules;
    Music music(rules, 5);
    // The analysis' first seconds are unsure of themselves, and still mostly right.
    music.confidence = 0.05;
    double t = music.Play(0.0, 128.0, 5000.0);
    ASSERT_FALSE(music.estimates.empty());
    EXPECT_NEAR(music.estimates.back().estimate.bpm, 128.0, 1.0);
    EXPECT_DOUBLE_EQ(rules.Confidence(), 0.05);
    music.confidence = 0.6;
    music.Play(t, 128.0, 10000.0);
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Locked);
    // Once locked, unsure beats again hold the estimate where it was.
    const auto held = *rules.Latest();
    music.confidence = 0.05;
    music.estimates.clear();
    music.Play(10000.0 + 17.0, 150.0, 14000.0);
    EXPECT_TRUE(music.estimates.empty());
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Unsure);
    EXPECT_EQ(rules.Latest()->bpm, held.bpm);
}

TEST(AudioTempoTest, CoastsThroughABreakAndSilenceThenLocksAgain) {
    AudioTempo rules;
    Music music(rules, 9);
    double t = music.Play(0.0, 128.0, 20000.0);
    const AudioTempo::Estimate held = *rules.Latest();
    // Eight seconds of a pad without beats: the level stays up.
    for (double now = t; now < t + 8000.0; now += 100.0) {
        rules.Level(now, -20.0);
        if (now > t + 3000.0) {
            EXPECT_EQ(rules.GetState(), AudioTempo::State::Coasting) << now;
        }
    }
    EXPECT_EQ(rules.Latest()->bpm, held.bpm);
    EXPECT_EQ(rules.Latest()->beat_time, held.beat_time);
    EXPECT_EQ(rules.Confidence(), 0.0);
    // Silence is told apart from a break.
    for (double now = t + 8000.0; now < t + 10000.0; now += 100.0) rules.Level(now, -90.0);
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Silent);
    rules.Level(t + 10000.0, -30.0);
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Coasting);
    // The music comes back half a beat later than the old grid and at 124: followed.
    music.estimates.clear();
    music.Play(t + 10000.0 + 234.0, 124.0, t + 16000.0);
    ASSERT_FALSE(music.estimates.empty());
    EXPECT_LT(music.estimates.front().true_time - (t + 10234.0), 2500.0);
    EXPECT_NEAR(music.estimates.back().estimate.bpm, 124.0, 1.0);
    EXPECT_LT(music.estimates.back().PhaseError(), 10.0);
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Locked);
}

TEST(AudioTempoTest, ElapseAloneShowsABreak) {
    AudioTempo rules;
    Music music(rules, 2);
    const double t = music.Play(0.0, 100.0, 6000.0);
    rules.Elapse(t + 1000.0);
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Locked);
    rules.Elapse(t + 3000.0);
    EXPECT_EQ(rules.GetState(), AudioTempo::State::Coasting);
}

TEST(AudioTempoTest, FollowsAJumpOfThirtyPercentWithinSixSeconds) {
    struct Case {
        double from, reported_late_ms;
    };
    // From 170 the new tempo, 221, lies beyond the range: the rules follow its half.
    for (const Case& c : {Case{120, 0}, Case{120, 3000}, Case{170, 0}, Case{170, 3000}}) {
        const double to = c.from * 1.3;
        const double want = *FoldBpm(to, 70, 180);
        AudioTempo rules;
        Music music(rules, 11);
        double t = music.Play(0.0, c.from, 15000.0);
        const double jump = t;
        // The analysis may take a while to report the new tempo; its beats move at once.
        music.reported_bpm = c.from;
        t = music.Play(t, to, jump + c.reported_late_ms);
        music.reported_bpm = 0.0;
        music.Play(t, to, jump + 12000.0);
        double followed = -1.0;
        for (const auto& h : music.estimates) {
            const double period = 60000.0 / h.estimate.bpm;
            const double grid = std::abs(std::remainder(h.true_time - h.estimate.beat_time, period));
            const bool on = std::abs(h.estimate.bpm - want) < 1.5 && grid < 15.0;
            if (h.true_time >= jump && on && followed < 0) followed = h.true_time - jump;
            if (h.true_time >= jump && !on) followed = -1.0;  // must stay followed
        }
        EXPECT_GE(followed, 0.0) << c.from << " " << c.reported_late_ms;
        EXPECT_LT(followed, 6000.0) << c.from << " " << c.reported_late_ms;
    }
}

// The analysis re-reads the tempo now and then; once it names a new one its beats are on
// the new grid at once, though it may be unsure of them for a while.
TEST(AudioTempoTest, FollowsTheAnalysisNewTempoOnItsFirstSureBeat) {
    struct Case {
        double from, to;
        int unsure;  // beats of the new tempo heard unsure before the sure ones
    };
    for (const Case& c : {Case{120, 156, 0}, Case{120, 156, 2}, Case{150, 115, 1}, Case{100, 130, 3}}) {
        AudioTempo rules;
        Music music(rules, 13);
        double t = music.Play(0.0, c.from, 15000.0);
        music.estimates.clear();
        const double period = 60000.0 / c.to;
        const double jump = t;
        music.confidence = 0.0;
        t = music.Play(t, c.to, t + (c.unsure - 0.5) * period);
        music.confidence = 0.8;
        music.Play(t, c.to, jump + 12000.0);
        ASSERT_FALSE(music.estimates.empty()) << c.from << " " << c.unsure;
        // Two beats of the new tempo at the least, the first sure one at the most.
        const double first = std::round((music.estimates.front().true_time - jump) / period);
        EXPECT_EQ(first, std::max(c.unsure, 1)) << c.from << " " << c.unsure;
        // The line's own fit takes over at three beats heard 10 ms either way: a percent or so.
        for (const auto& h : music.estimates) {
            EXPECT_NEAR(h.estimate.bpm, c.to, c.to * 0.015) << c.from << " " << c.unsure << " at " << h.true_time;
            EXPECT_LT(h.PhaseError(), 15.0) << c.from << " " << c.unsure << " at " << h.true_time;
        }
    }
}

// One misread tempo is not new music, nor is a reading a few percent off the beats.
TEST(AudioTempoTest, AStrayOrSlightlyOffReadingLeavesTheLine) {
    for (const double misread : {160.0, 126.0}) {
        AudioTempo rules;
        Music music(rules, 17);
        double t = music.Play(0.0, 120.0, 15000.0);
        music.estimates.clear();
        music.reported_bpm = misread;
        t = music.Play(t, 120.0, t + (misread == 160.0 ? 1.0 : 6000.0));
        music.reported_bpm = 0.0;
        const double after = t;
        music.Play(t, 120.0, t + 3000.0);
        // Every beat after the reading moves the line on, at the tempo of the beats.
        const auto moved = std::count_if(music.estimates.begin(), music.estimates.end(),
                                         [&](const Music::Heard& h) { return h.true_time >= after; });
        EXPECT_EQ(moved, 6) << misread;
        for (const auto& h : music.estimates) EXPECT_NEAR(h.estimate.bpm, 120.0, 1.2) << misread;
    }
}

TEST(AudioTempoTest, TheOffsetMovesEveryBeat) {
    AudioTempoOptions options;
    options.offset_ms = 25.0;
    AudioTempo rules(options);
    std::optional<AudioTempo::Estimate> e;
    for (int i = 0; i < 6; ++i) e = rules.Beat(1000.0 + i * 500.0, 120.0, 1.0);
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->beat_time, 1000.0 + 5 * 500.0 + 25.0);
    EXPECT_DOUBLE_EQ(e->bpm, 120.0);
}

}  // namespace
}  // namespace lumiroute
