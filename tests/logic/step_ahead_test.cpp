// SPDX-License-Identifier: GPL-3.0-or-later
// While a scene plays, the output learns each step's frame ahead of its tick, with the
// time the tick is due, so that it can send the step then whatever the window's thread
// is doing. What it learns must be exactly what the tick then leaves.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

// A step: its time, then pan, tilt, speed, gobo, colour, shutter, rotation, effect.
using Step = std::array<int, 9>;

// Every kind of value a step can hold, each coming from the others: speed on the bar
// and as presets, fixed and scrolling colours, the shutter open, closed and strobing
// at both ends of its bar, gobo rotation left, stopped and right at the ends of its
// bars. Step 4 is shorter than a DMX frame takes.
const std::vector<Step> kMixedScene = {
    {100, 10, 20, 100, 40, 20, 255, 50, 0},      {250, 200, 180, 240, 70, 200, 100, 125, 120},
    {40, 0, 255, 232, 0, 130, 5, 200, 255},      {20, 255, 0, 250, 224, 10, 239, 118, 51},
    {1000, 128, 128, 50, 100, 255, 10, 130, 60},
};

// A program after start-up with scene 1 made of `steps`, scanner slot 1 at `slot`.
struct SceneRig : ProgramRig {
    explicit SceneRig(const std::vector<Step>& steps, int slot = 1) {
        StartUp();
        MakeScene(1, steps);
        if (slot != 1) User([&] { w.AdrSc(1).SetText(std::to_string(slot)); });
    }
    void MakeScene(int scene, const std::vector<Step>& steps) {
        for (std::size_t k = 1; k <= steps.size(); ++k)
            for (int plane = plTime; plane <= plEffect; ++plane)
                program.Show.Set(plane, static_cast<long long>(k), scene, steps[k - 1][plane - plTime]);
        program.Show.Set(plSteps, 1, scene, static_cast<int>(steps.size()));
    }
    void Select(int scene) {
        User([&] { w.Get<ComboBox>("ComboBoxShow").Select(scene - 1); });
    }
    // Channels 1..n as the interface's calls since start-up left them.
    std::vector<int> Wire(std::size_t n) const {
        std::vector<int> levels(kDmxChannels, -1);
        for (const auto& [channel, value] : dmx.Sets()) levels[channel - 1] = value;
        levels.resize(n);
        return levels;
    }
    long long DueMs(const RecordingDmx::Held& h) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(h.due - DmxTime{}).count();
    }
    int Step() const { return program.State.CurStep; }
};

// Plays scene 1, whose steps hold `times`, for two rounds from PLAY, so that every step
// also follows every kind of value it can and the last step wraps to the first: each
// step's frame must be held ahead on the grid of the step times from PLAY, and be what
// its tick then leaves on the wire.
void ExpectEachStepHeldAheadAsItsTickLeavesIt(SceneRig& rig, const std::vector<int>& times, std::size_t frame) {
    rig.Click("BtnPlay");
    const std::size_t held_before = rig.dmx.held.size() - 1;
    long long due = rig.clock.Now() + times[0];
    for (std::size_t tick = 1; tick <= 2 * times.size(); ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_EQ(rig.dmx.held.size() - held_before, tick) << "one frame ahead per event";
        const RecordingDmx::Held ahead = rig.dmx.held.back();
        EXPECT_EQ(rig.DueMs(ahead), due) << "on the grid of the step times from PLAY";
        const int shown = rig.Step();
        rig.clock.Advance(due - 1 - rig.clock.Now());
        EXPECT_EQ(rig.Step(), shown) << "the window moves on only when the tick runs";
        rig.clock.Advance(1);
        ASSERT_EQ(rig.Step(), static_cast<int>(tick % times.size()) + 1) << "the last step wraps to the first";
        EXPECT_EQ(ahead.levels, rig.Wire(frame));
        due += times[rig.Step() - 1];
    }
}

std::vector<int> TimesOf(const std::vector<Step>& steps) {
    std::vector<int> times;
    for (const Step& step : steps) times.push_back(step[0]);
    return times;
}

TEST(StepAhead, EachStepIsHeldAheadOnTheGridAndIsWhatItsTickLeaves) {
    for (const int slot : {1, 100}) {
        SCOPED_TRACE(slot);
        SceneRig rig(kMixedScene, slot);
        rig.Select(1);
        ExpectEachStepHeldAheadAsItsTickLeavesIt(rig, TimesOf(kMixedScene), static_cast<std::size_t>(slot) + 7);
    }
}

TEST(StepAhead, TimesChangedWithTheEditorsButtonsAreTheGridThatPlays) {
    SceneRig rig(kMixedScene);
    rig.Select(1);
    rig.Click("BtnEdit");
    rig.Click("BtnMsecPlu");  // step 1: 100 -> 200 ms
    rig.Click("BtnStepVor");
    rig.Click("BtnMsecMin");  // step 2: 250 -> 150 ms
    rig.Click("BtnStepVor");
    rig.Click("BtnSecPlu");  // step 3: 40 -> 1040 ms
    rig.Click("BtnExit");
    ExpectEachStepHeldAheadAsItsTickLeavesIt(rig, {200, 150, 1040, 20, 1000}, 8);
}

TEST(StepAhead, AnEventWhilePlayingRemakesTheStepAhead) {
    SceneRig rig(kMixedScene);
    rig.MakeScene(2, {{700, 1, 2, 3, 4, 5, 6, 7, 8}, {700, 11, 12, 13, 14, 15, 16, 17, 18}});
    rig.Select(1);
    rig.Click("BtnPlay");
    rig.clock.Advance(60);
    rig.Select(2);
    ASSERT_EQ(rig.dmx.held.size(), 2u);
    const RecordingDmx::Held ahead = rig.dmx.held.back();
    EXPECT_EQ(rig.DueMs(ahead), 100) << "the timer runs on at the old interval";
    EXPECT_EQ(ahead.levels, (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18})) << "scene 2's step 2";
    rig.clock.Advance(40);
    EXPECT_EQ(rig.Wire(8), ahead.levels);
}

TEST(StepAhead, NothingIsHeldWhenNoTickWillComeOrItWouldFail) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::function<void(SceneRig&)> script;  // after PLAY
        std::size_t held;                       // frames held ahead from PLAY on
    };
    const Case cases[] = {
        {"STOP", kMixedScene, [](SceneRig& r) { r.Click("BtnStop"); }, 1},
        {"a selection while stopped", kMixedScene,
         [](SceneRig& r) {
             r.Click("BtnStop");
             r.Select(1);
         },
         1},
        {"a step of 0 ms: no tick comes after it",
         {{100, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 2, 2, 2, 2, 2, 2, 2, 2}},
         [](SceneRig& r) { r.clock.Advance(5000); },
         1},
        {"a step whose value does not fit a channel",
         {{100, 1, 1, 1, 1, 1, 1, 1, 1}, {100, 2, 2, 300, 2, 2, 2, 2, 2}},
         [](SceneRig&) {},
         0},
        {"the same steps, each tick holds the next", kMixedScene, [](SceneRig& r) { r.clock.Advance(390); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRig rig(c.steps);
        rig.Select(1);
        rig.Click("BtnPlay");
        c.script(rig);
        EXPECT_EQ(rig.dmx.held.size(), c.held);
    }
}

}  // namespace
}  // namespace lumiroute::testing
