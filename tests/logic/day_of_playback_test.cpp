// SPDX-License-Identifier: GPL-3.0-or-later
// A day of playback: a scene of 100 steps of the shortest time the editor makes plays
// for 24 hours on the manual clock, through the real scheduler and the whole program.
// Every step must start on its grid to the millisecond, no tick may be lost or come
// twice, the frame held ahead of each tick must be the one it leaves, and the heap must
// not grow between the first hour and the last.
#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "program_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUMIROUTE_DAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIROUTE_DAY_SANITIZED 1
#endif
#endif
#ifdef LUMIROUTE_DAY_SANITIZED
// The sanitizer's allocator keeps the heap itself, past malloc's own books; GCC ships no
// header that declares its count.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace lumiroute::testing {
namespace {

constexpr long long kHour = 3'600'000;

// Bytes the process holds on its heap now.
long long HeapInUse() {
#ifdef LUMIROUTE_DAY_SANITIZED
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

// Resident pages of the process, for the report only.
long long ResidentKiB() {
    long long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * 4;
}

// A program whose interface keeps no log: each event's calls go into the levels of
// channels 1..n, as a network output's universe holds them, and are dropped; so are
// the frames handed ahead, once checked against the tick they were for.
struct DayRig : ProgramRig {
    DayRig() {
        dmx.on_end_of_event = [this] { EndOfEvent(); };
        auto tick = w.TimerSteps.OnTimer;
        w.TimerSteps.OnTimer = [this, tick] {
            ++ticks;
            tick();
            tick_ran = true;
        };
    }

    void EndOfEvent() {
        for (const RecordingDmx::Call& c : dmx.calls)
            if (c.op == RecordingDmx::Op::Set && c.a >= 1 && c.a <= kDmxChannels) level[c.a] = c.b;
        if (tick_ran) {
            // Exactly one frame was handed ahead since the last event, due at this tick.
            if (dmx.held.size() != 1) {
                ++holds_missing;
            } else {
                const RecordingDmx::Held& h = dmx.held.back();
                const long long due = std::chrono::duration_cast<std::chrono::milliseconds>(h.due - DmxTime{}).count();
                if (due != clock.Now()) ++holds_off_time;
                for (std::size_t i = 0; i < h.levels.size(); ++i)
                    if (h.levels[i] != level[i + 1]) {
                        ++holds_differing;
                        break;
                    }
                ++holds_checked;
            }
        }
        tick_ran = false;
        dmx.calls.clear();
        dmx.held.clear();
    }

    std::array<int, kDmxChannels + 1> level{};
    long long ticks = 0;
    bool tick_ran = false;
    long long holds_checked = 0, holds_missing = 0, holds_off_time = 0, holds_differing = 0;
};

// What a step of the day's scene brings: a different pan, tilt, colour and gobo each,
// and strobe on every third step, so that every tick moves controls and bars.
void RecordStep(DayRig& rig, int step) {
    ImagePad& pad = rig.w.Image1;
    rig.User([&] { pad.MouseDown(MouseButton::Left, 0, 0); });
    rig.User([&] { pad.MouseMove(2 * step, 255 - 2 * step); });
    rig.User([&] { pad.MouseUp(MouseButton::Left, 2 * step, 255 - 2 * step); });
    rig.Click((step % 2 ? "VFarbe" : "HFarbe") + std::to_string(1 + step % 8));
    rig.Click("Gobo" + std::to_string(1 + step % 7) + "But");
    if (step % 3 == 0) {
        rig.Click("StrobeBut");
        rig.User([&] { rig.w.Get<ScrollBar>("ShutterBar").SetPosition(10 + step); });
    } else {
        rig.Click("ShutOpenBut");
    }
}

// Scene 1 recorded with the editor: 100 steps of 0.10 s (one second down from the
// 1.00 s each new step shows), ended at step 100.
void RecordDayScene(DayRig& rig) {
    rig.Click("BtnEdit");
    for (int step = 1; step <= 100; ++step) {
        rig.Click("BtnSecMin");
        RecordStep(rig, step);
        rig.Click(step < 100 ? "BtnStepVor" : "BtnEnd");
    }
}

TEST(DayOfPlayback, HundredStepsOfATenthPlayADayOnTheirGridWithoutGrowing) {
    DayRig rig;
    rig.StartUp();
    RecordDayScene(rig);
    ASSERT_EQ(rig.program.Show.At(plSteps, 1, 1), 100);
    for (int step = 1; step <= 100; ++step) ASSERT_EQ(rig.program.Show.At(plTime, step, 1), 100) << step;

    constexpr long long kStep = 100;
    std::array<long long, 101> shown{};  // how often each step was brought by a tick
    long long off_grid = 0, wrong_step = 0;
    long long play_at = 0;
    auto tick = rig.w.TimerSteps.OnTimer;
    rig.w.TimerSteps.OnTimer = [&] {
        tick();
        // The tick n is due n steps after PLAY, and brings step n mod 100 + 1.
        if (rig.clock.Now() != play_at + rig.ticks * kStep) ++off_grid;
        const int step = rig.program.State.CurStep;
        if (step != rig.ticks % 100 + 1) ++wrong_step;
        ++shown[step];
    };
    play_at = rig.clock.Now();
    rig.Click("BtnPlay");
    ASSERT_TRUE(rig.w.TimerSteps.Enabled());

    rig.clock.Advance(kHour);
    const long long heap_at_1h = HeapInUse();
    const long long rss_at_1h = ResidentKiB();
    for (int hour = 2; hour <= 24; ++hour) rig.clock.Advance(kHour);
    const long long heap_at_24h = HeapInUse();
    const long long rss_at_24h = ResidentKiB();

    constexpr long long kTicks = 24 * kHour / kStep;
    EXPECT_EQ(rig.ticks, kTicks);
    EXPECT_EQ(off_grid, 0);
    EXPECT_EQ(wrong_step, 0);
    for (int step = 1; step <= 100; ++step) EXPECT_EQ(shown[step], kTicks / 100) << "step " << step;
    EXPECT_EQ(rig.program.State.CurStep, 1);
    EXPECT_EQ(rig.holds_checked, kTicks);
    EXPECT_EQ(rig.holds_missing, 0);
    EXPECT_EQ(rig.holds_off_time, 0);
    EXPECT_EQ(rig.holds_differing, 0);
    // Nothing is kept per tick; a few pages of slack for the allocator's own books.
    EXPECT_LE(heap_at_24h - heap_at_1h, 16 * 1024) << "heap at 1 h " << heap_at_1h << ", at 24 h " << heap_at_24h;
    std::printf(
        "day of playback: %lld ticks in 24 h; heap in use %lld bytes at 1 h, %lld at 24 h; resident %lld KiB "
        "at 1 h, %lld KiB at 24 h\n",
        rig.ticks, heap_at_1h, heap_at_24h, rss_at_1h, rss_at_24h);
}

// A show file may hold steps of 1 ms, which the editor never makes: they play on their
// grid too, one tick per millisecond, for an hour (a day of them would take minutes).
TEST(DayOfPlayback, StepsOfOneMillisecondFromAFileKeepTheirGridForAnHour) {
    DayRig rig;
    rig.StartUp();
    for (int step = 1; step <= 100; ++step) {
        rig.program.Show.Set(plTime, step, 1, 1);
        rig.program.Show.Set(plPan, step, 1, step);
        rig.program.Show.Set(plShutter, step, 1, step % 2 ? 245 : 20);
    }
    rig.program.Show.Set(plSteps, 1, 1, 100);
    rig.User([&] { rig.w.Get<ComboBox>("ComboBoxShow").Select(0); });

    long long off_grid = 0, wrong_step = 0;
    const long long play_at = rig.clock.Now();
    auto tick = rig.w.TimerSteps.OnTimer;
    rig.w.TimerSteps.OnTimer = [&] {
        tick();
        if (rig.clock.Now() != play_at + rig.ticks) ++off_grid;
        if (rig.program.State.CurStep != rig.ticks % 100 + 1) ++wrong_step;
    };
    rig.Click("BtnPlay");
    rig.clock.Advance(kHour / 6);
    const long long heap_at_10min = HeapInUse();
    rig.clock.Advance(kHour - kHour / 6);
    const long long heap_at_1h = HeapInUse();

    EXPECT_EQ(rig.ticks, kHour);
    EXPECT_EQ(off_grid, 0);
    EXPECT_EQ(wrong_step, 0);
    EXPECT_EQ(rig.holds_checked, rig.ticks);
    EXPECT_EQ(rig.holds_missing + rig.holds_off_time + rig.holds_differing, 0);
    EXPECT_LE(heap_at_1h - heap_at_10min, 16 * 1024) << "heap at 10 min " << heap_at_10min << ", at 1 h " << heap_at_1h;
}

// A step of 0 ms (only a file holds one) holds playback on it for the rest of the day.
TEST(DayOfPlayback, AStepOfNoTimeHoldsTheSceneThere) {
    DayRig rig;
    rig.StartUp();
    for (int step = 1; step <= 10; ++step) rig.program.Show.Set(plTime, step, 1, step == 5 ? 0 : 100);
    rig.program.Show.Set(plSteps, 1, 1, 10);
    rig.User([&] { rig.w.Get<ComboBox>("ComboBoxShow").Select(0); });
    rig.Click("BtnPlay");
    rig.clock.Advance(24 * kHour);
    EXPECT_EQ(rig.ticks, 4);
    EXPECT_EQ(rig.program.State.CurStep, 5);
    EXPECT_TRUE(rig.w.TimerSteps.Enabled()) << "still playing, only not moving on";
    EXPECT_FALSE(rig.clock.DueOf(rig.w.TimerSteps).has_value());
    rig.Click("BtnStop");
    EXPECT_EQ(rig.program.State.CurStep, 1);
}

}  // namespace
}  // namespace lumiroute::testing
