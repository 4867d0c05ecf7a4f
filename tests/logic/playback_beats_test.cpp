// SPDX-License-Identifier: GPL-3.0-or-later
// Scenes played in beats: each step lasts its step time read as beats and starts on the
// beat clock's grid. The ticks come at the first whole millisecond at or after a beat,
// and the frame held ahead for the output is due at the beat's exact time.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Clock = BeatClock;

// A program after start-up whose scene 1 holds steps of `times` (pan 10·k on step k),
// selected, with the manual clock as the program's "now" and its milliseconds as the
// output's clock from its epoch.
struct BeatRig : ProgramRig {
    explicit BeatRig(const std::vector<int>& times) {
        program.Now = [this] { return static_cast<double>(clock.Now()); };
        program.WireTime = [](double ms) {
            return DmxTime{} + std::chrono::round<DmxTime::duration>(std::chrono::duration<double, std::milli>(ms));
        };
        clock.run_tick = [this](const std::function<void()>& tick) {
            program.Input(tick);
            ticks.emplace_back(clock.Now(), program.State.CurStep);
        };
        StartUp();
        for (std::size_t k = 1; k <= times.size(); ++k) {
            const auto step = static_cast<long long>(k);
            program.Show.Set(plTime, step, 1, times[k - 1]);
            program.Show.Set(plPan, step, 1, static_cast<int>(10 * k));
        }
        program.Show.Set(plSteps, 1, 1, static_cast<int>(times.size()));
        User([&] { w.Get<ComboBox>("ComboBoxShow").Select(0); });
    }
    void Beats(bool on) {
        User([&] { program.Player.SetInBeats(on); });
    }
    // A change of the clock, as a source makes it, inside an event.
    void Change(const std::function<void(Clock&)>& change) {
        User([&] { change(program.Beat); });
    }
    void PlayAt(long long ms) {
        clock.Advance(ms - clock.Now());
        Click("BtnPlay");
    }
    int Step() const { return program.State.CurStep; }
    std::optional<long long> TickDue() const { return clock.DueOf(w.TimerSteps); }
    // When the latest held frame is due, in ms to the nanosecond.
    double HeldDue() const {
        return std::chrono::duration<double, std::milli>(dmx.held.back().due - DmxTime{}).count();
    }
    // Channels 1..8 as the interface's calls left them.
    std::vector<int> Wire() const {
        std::vector<int> levels(8, -1);
        for (const auto& [channel, value] : dmx.Sets())
            if (channel <= 8) levels[channel - 1] = value;
        return levels;
    }

    std::vector<std::pair<long long, int>> ticks;  // when each tick ran, and the step it brought
};

long long Ceil(double ms) { return static_cast<long long>(std::ceil(ms - 1e-6)); }

// Ahead of each step the next one's frame is held for the beat's exact time, the tick is
// aimed at the first millisecond at or after it, the window moves on only then, and the
// held frame is what the tick leaves.
void ExpectStepsOnBeats(BeatRig& rig, const std::vector<double>& beat_times, int first_step, int steps) {
    int step = first_step;
    for (const double at : beat_times) {
        SCOPED_TRACE(at);
        EXPECT_NEAR(rig.HeldDue(), at, 1e-6) << "the frame is held for the beat's exact time";
        ASSERT_EQ(rig.TickDue(), Ceil(at));
        const std::vector<int> held = rig.dmx.held.back().levels;
        rig.clock.Advance(Ceil(at) - 1 - rig.clock.Now());
        EXPECT_EQ(rig.Step(), step);
        rig.clock.Advance(1);
        step = step % steps + 1;
        ASSERT_EQ(rig.Step(), step);
        EXPECT_EQ(held, rig.Wire());
    }
}

TEST(PlaybackInBeats, StepsOfMixedBeatLengthsLandOnTheGridFromTheNearestBeat) {
    const std::vector<int> times = {1000, 500, 2000, 250, 1250};  // 1, 1/2, 2, 1/4, 1 1/4 beats
    struct Case {
        double bpm;
        double phase;  // when beat 0 falls
        long long play_at;
        double first_beat;  // the nearest whole beat to PLAY
    };
    const Case cases[] = {
        {120, 137.3, 1234, 2},    // (1234 - 137.3) / 500 = 2.19: back to the beat just gone
        {128, 137.3, 1400, 3},    // 2.69 beats: on to the beat to come
        {128, 0.0, 3750, 8},      // on the beat itself
        {93.7, 12.25, 8000, 12},  // no whole milliseconds anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpm);
        BeatRig rig(times);
        rig.Change([&](Clock& beat) { beat.Align(c.bpm, c.phase, 0); });
        rig.Beats(true);
        rig.PlayAt(c.play_at);
        ASSERT_EQ(rig.Step(), 1);
        std::vector<double> beat_times;
        double beat = c.first_beat;
        for (int k = 0; k < 2 * static_cast<int>(times.size()); ++k) {
            beat += times[k % times.size()] / 1000.0;
            beat_times.push_back(c.phase + beat * 60000.0 / c.bpm);
        }
        ExpectStepsOnBeats(rig, beat_times, 1, static_cast<int>(times.size()));
    }
}

// At 120 BPM from beat 0 at 0, PLAY at 0: step 2 (one beat) is on show from 500 to 1000
// when the clock changes.
TEST(PlaybackInBeats, AClockChangeMovesTheStepOnShowToItsEndOnTheNewClock) {
    struct Case {
        const char* name;
        long long change_at;
        std::function<void(Clock&)> change;
        long long next_tick;   // step 3
        long long tick_after;  // step 4, two beats of step 3 later
    };
    const Case cases[] = {
        {"slower: beat 2 comes 0.6 beats of 1000 ms later", 700, [](Clock& b) { b.SetTempo(60, 700); }, 1300, 3300},
        {"faster", 700, [](Clock& b) { b.SetTempo(240, 700); }, 850, 1350},
        {"the phase moves back", 700, [](Clock& b) { b.Align(120, 700, 1.2); }, 1100, 2100},
        {"the phase moves on past the step's end: at once", 900, [](Clock& b) { b.Align(120, 900, 2.2); }, 900, 1800},
        // Link numbers its session's beats: a jump by whole beats is numbering, not time.
        {"the beats numbered anew", 700, [](Clock& b) { b.Align(120, 700, 101.4); }, 1000, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatRig rig({1000, 1000, 2000, 1000});
        rig.Beats(true);
        rig.PlayAt(0);
        rig.clock.Advance(c.change_at);
        ASSERT_EQ(rig.Step(), 2);
        rig.Change(c.change);
        const std::vector<int> held = rig.dmx.held.back().levels;
        rig.clock.Advance(0);  // a tick already due runs now
        rig.clock.Advance(c.next_tick - rig.clock.Now());
        ASSERT_EQ(rig.ticks.size(), 2u);
        EXPECT_EQ(rig.ticks[1], std::make_pair(c.next_tick, 3));
        EXPECT_EQ(held, rig.Wire()) << "the frame held for the new time is the step's";
        rig.clock.Advance(c.tick_after - rig.clock.Now());
        ASSERT_EQ(rig.ticks.size(), 3u);
        EXPECT_EQ(rig.ticks[2], std::make_pair(c.tick_after, 4)) << "the new tempo from the next step on";
    }
}

// Four steps of a beat at 120 BPM from PLAY at 0: step 3 is on show at 1200.
TEST(PlaybackInBeats, AResyncBringsStepOneOnTheBeatOneTheClockNames) {
    struct Case {
        const char* name;
        double beat;  // made beat 1 at 1200
        long long step_1_at, step_2_at;
    };
    const Case cases[] = {
        {"the next beat", 3, 1500, 2000},
        // Step 1 counts from its beat, so it ends a beat after it.
        {"the beat just gone, as a tap names it: at once", 2, 1200, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatRig rig({1000, 1000, 1000, 1000});
        rig.Beats(true);
        rig.PlayAt(0);
        rig.clock.Advance(1200);
        ASSERT_EQ(rig.Step(), 3);
        rig.Change([&](Clock& b) { b.MakeBarStart(c.beat); });
        EXPECT_EQ(rig.dmx.held.back().levels[0], 10) << "step 1 is held for the beat 1";
        if (c.step_1_at > 1200) EXPECT_NEAR(rig.HeldDue(), static_cast<double>(c.step_1_at), 1e-6);
        rig.clock.Advance(0);
        rig.clock.Advance(c.step_2_at + 500 - rig.clock.Now());
        const std::vector<std::pair<long long, int>> expected = {
            {500, 2}, {1000, 3}, {c.step_1_at, 1}, {c.step_2_at, 2}, {c.step_2_at + 500, 3}};
        EXPECT_EQ(rig.ticks, expected);
    }
}

TEST(PlaybackInBeats, AnHourAt128BpmStaysOnTheIdealGrid) {
    // Steps that are no whole number of milliseconds at 128 BPM, and some no exact binary
    // fraction of a beat; 4 beats a round.
    const std::vector<int> times = {1000, 500, 250, 1250, 100, 900};
    BeatRig rig(times);
    rig.Change([](Clock& b) { b.SetTempo(128, 0); });
    rig.Beats(true);
    rig.PlayAt(0);
    const long long hour = 3'600'000;
    double worst_held = 0;
    long long ms_of_beats = 0;  // the beats so far, as whole step times: no rounding adds up
    std::size_t seen = 0;
    while (rig.clock.Now() < hour) {
        ms_of_beats += times[seen % times.size()];
        const double ideal = ms_of_beats / 1000.0 * 60000.0 / 128.0;
        worst_held = std::max(worst_held, std::abs(rig.HeldDue() - ideal));
        rig.clock.Advance(Ceil(ideal) - rig.clock.Now());
        ASSERT_EQ(rig.ticks.size(), ++seen);
        ASSERT_EQ(rig.ticks.back().first, Ceil(ideal)) << seen;
    }
    EXPECT_LT(worst_held, 1e-3) << "the held frames within a microsecond of the ideal grid";
    EXPECT_EQ(seen, 11520u) << "7680 beats in an hour, 6 steps to 4 beats";
}

// The clock moves and in-beats is turned on and off before PLAY, and the clock moves
// while the scene plays: played off, the interface sees exactly the calls, the frames
// held ahead and the times of a program whose events at those moments do nothing.
TEST(PlaybackInBeats, OffPlaysByTheStepTimesAsEver) {
    const std::vector<int> times = {300, 1000, 40, 2500, 0};
    const auto play = [&](bool with_clock) {
        auto rig = std::make_unique<BeatRig>(times);
        const auto event = [&](const std::function<void()>& action) { rig->User(with_clock ? action : [] {}); };
        event([&] { rig->program.Player.SetInBeats(true); });
        event([&] { rig->program.Beat.SetTempo(97, 3); });
        event([&] { rig->program.Player.SetInBeats(false); });
        rig->PlayAt(10);
        for (int ms = 0; ms < 5000; ms += 250) {
            rig->clock.Advance(250);
            if (ms == 1000) event([&] { rig->program.Beat.SetTempo(140, 1010); });
            if (ms == 2000) event([&] { rig->program.Beat.MakeBarStart(rig->program.Beat.NextBeat(2010)); });
        }
        rig->Click("BtnStop");
        return rig;
    };
    const auto plain = play(false);
    const auto clocked = play(true);
    EXPECT_EQ(plain->ticks, (std::vector<std::pair<long long, int>>{{310, 2}, {1310, 3}, {1350, 4}, {3850, 5}}));
    EXPECT_EQ(clocked->ticks, plain->ticks);
    EXPECT_EQ(clocked->dmx.calls, plain->dmx.calls);
    ASSERT_EQ(clocked->dmx.held.size(), plain->dmx.held.size());
    for (std::size_t k = 0; k < plain->dmx.held.size(); ++k) {
        EXPECT_EQ(clocked->dmx.held[k].due, plain->dmx.held[k].due);
        EXPECT_EQ(clocked->dmx.held[k].levels, plain->dmx.held[k].levels);
    }
}

// 120 BPM from beat 0 at 0; steps of 300, 700 and 1000 ms.
TEST(PlaybackInBeats, TurnedOnOrOffWhilePlayingItTakesEffectAtTheNextStep) {
    BeatRig rig({300, 700, 1000});
    rig.PlayAt(0);
    rig.clock.Advance(400);  // step 2 came at 300, for 700 ms
    rig.Beats(true);
    rig.clock.Advance(1600 - rig.clock.Now());  // step 3 at 1000 on beat 2, a beat long: 1500
    rig.Beats(false);
    rig.clock.Advance(3000 - rig.clock.Now());  // step 1 at 1500 for 0.3 beats: 1650; then 700 ms
    const std::vector<std::pair<long long, int>> expected = {{300, 2}, {1000, 3}, {1500, 1}, {1650, 2}, {2350, 3}};
    EXPECT_EQ(rig.ticks, expected);
}

TEST(PlaybackInBeats, AStepTimeOfZeroOrLessHoldsTheStep) {
    for (const int time : {0, -40}) {
        SCOPED_TRACE(time);
        BeatRig rig({1000, time, 1000});
        rig.Beats(true);
        rig.PlayAt(0);
        rig.clock.Advance(10'000);
        EXPECT_EQ(rig.ticks, (std::vector<std::pair<long long, int>>{{500, 2}}));
        EXPECT_EQ(rig.TickDue(), std::nullopt);
        rig.Change([](Clock& b) { b.SetTempo(200, 10'000); });
        rig.Change([](Clock& b) { b.MakeBarStart(b.NextBeat(10'000)); });
        rig.clock.Advance(10'000);
        EXPECT_EQ(rig.ticks.size(), 1u) << "a clock change does not end a held step";
        rig.Click("BtnStop");
        EXPECT_EQ(rig.Step(), 1);
    }
}

}  // namespace
}  // namespace lumiroute::testing
