// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/mode_flags.h"
#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;
using Sets = std::vector<std::pair<int, int>>;

class StepRecallTest : public ProgramTest {
protected:
    StepRecallTest() { StartUp(); }

    // Step 1 of scene 1 holds `value` on channel k (0..7), then comes back.
    void RecallWith(int k, int value) {
        program.Show.Set(plPan + k, 1, 1, value);
        Recall();
    }
    void Recall() {
        dmx.Clear();
        User([&] { program.Recall.RecallStep(); });
    }
    bool Pressed(const std::string& name) { return w.Get<SpeedButton>(name).Down(); }
    int BarAt(const std::string& name) { return w.Get<ScrollBar>(name).Position(); }
    std::vector<std::string> Monitor() {
        std::vector<std::string> row;
        for (int k = 41; k <= 49; ++k) row.push_back(w.Get<Control>("Label" + std::to_string(k)).Caption());
        return row;
    }
};

TEST_F(StepRecallTest, AnUntouchedStepBringsBackTheStartUpState) {
    Recall();
    EXPECT_EQ(w.Get<Control>("StaticTime").Caption(), "01:00");
    EXPECT_EQ(w.Get<Control>("StaticLabelSteps").Caption(), "1");
    EXPECT_EQ(w.Beam1.Left(), 148);
    EXPECT_EQ(w.Beam1.Top(), 173);
    for (const char* b : {"SpeedButNorm", "Gobo1But", "VFarbe1", "ShutOpenBut", "RotStopBut", "EffOpen"})
        EXPECT_TRUE(Pressed(b)) << b;
    EXPECT_EQ(BarAt("VeloBar1"), 232);
    EXPECT_EQ(program.ModeFlags.Bits(), mfRotLeft | mfRotRight);
    EXPECT_EQ(Monitor(), (std::vector<std::string>{"1000", "128", "128", "232", "0", "0", "245", "124", "76"}));
    // Seven Apply operations, no shutter: the start-up blackout's 0 stays on channel 6.
    EXPECT_EQ(dmx.Count(Op::Set), 7 * 8);
    for (int value : dmx.SentOn(6)) EXPECT_EQ(value, 0);
}

struct DecodeCase {
    int channel;  // 0..7 in LiveValues order
    int value;
    const char* pressed;
    const char* bar = "";  // the bar that takes the value, and its position
    int position = 0;
    std::uint8_t flags = 0;  // the mode bits of this channel after the recall
};

TEST_F(StepRecallTest, EveryStoredValueComesBackAsTheControlThatSendsIt) {
    constexpr std::uint8_t stop = mfRotLeft | mfRotRight;
    const DecodeCase cases[] = {
        {2, 0, "SpeedButNorm", "VeloBar1", 0},
        {2, 232, "SpeedButNorm", "VeloBar1", 232},
        {2, 233, "SpeedButLow", "", 0, mfSpeedPreset},
        {2, 240, "SpeedButLow", "", 0, mfSpeedPreset},
        {2, 241, "SpeedButMed", "", 0, mfSpeedPreset},
        {2, 247, "SpeedButMed", "", 0, mfSpeedPreset},
        {2, 248, "SpeedButFast", "", 0, mfSpeedPreset},
        {3, 31, "Gobo1But"},
        {3, 32, "Gobo2But"},
        {3, 191, "Gobo6But"},
        {3, 192, "Gobo7But"},
        {3, 255, "Gobo7But"},
        {4, 7, "VFarbe1"},
        {4, 8, "HFarbe1"},
        {4, 112, "VFarbe8"},
        {4, 127, "HFarbe8"},
        {4, 128, "FarbDurchlauf", "BarColorScroll", 128, mfColorScroll},
        {4, 255, "FarbDurchlauf", "BarColorScroll", 255, mfColorScroll},
        {5, 9, "ShutCloseBut"},
        {5, 10, "StrobeBut", "ShutterBar", 10, mfStrobe},
        {5, 239, "StrobeBut", "ShutterBar", 239, mfStrobe},
        {5, 240, "ShutOpenBut"},
        {6, 0, "RotLinksBut", "RotLinksBar", 0, mfRotLeft},
        {6, 118, "RotLinksBut", "RotLinksBar", 118, mfRotLeft},
        {6, 119, "RotStopBut", "", 0, stop},
        {6, 129, "RotStopBut", "", 0, stop},
        {6, 130, "RotRechtsBut", "RotRechtsBar", 255, mfRotRight},
        {6, 255, "RotRechtsBut", "RotRechtsBar", 130, mfRotRight},
        {7, 50, "EffFloodBut"},
        {7, 51, "EffOpen"},
        {7, 203, "EffDayBut"},
        {7, 204, "EffPrismBut"},
    };
    const std::uint8_t bits_of[] = {0, 0, mfSpeedPreset, 0, mfColorScroll, mfStrobe, stop, 0};
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + ": " + std::to_string(c.value));
        RecallWith(c.channel, c.value);
        EXPECT_TRUE(Pressed(c.pressed));
        if (*c.bar) {
            EXPECT_EQ(BarAt(c.bar), c.position);
        }
        EXPECT_EQ(program.ModeFlags.Bits() & bits_of[c.channel], c.flags);
        EXPECT_EQ(program.Output.LiveValues[c.channel], c.value);
        EXPECT_EQ(Monitor()[c.channel + 1], std::to_string(c.value));
        EXPECT_TRUE(host.log.empty());
    }
    // And every button of a group comes back as itself from its own value.
    for (const auto& control : w.Controls()) {
        auto* b = dynamic_cast<SpeedButton*>(control.get());
        const int channel_of_group[] = {-1, 4, -1, 2, 3, 6, 5, 7};
        if (!b || b->GroupIndex < 1 || b->GroupIndex > 7 || channel_of_group[b->GroupIndex] < 0) continue;
        if (b->Name() == "SpeedButNorm" || b->Name() == "FarbDurchlauf" || b->Name() == "RotLinksBut" ||
            b->Name() == "RotRechtsBut" || b->Name() == "StrobeBut")
            continue;  // these send a bar's value, not a Tag
        RecallWith(channel_of_group[b->GroupIndex], b->Tag());
        EXPECT_TRUE(b->Down()) << b->Name() << " " << b->Tag();
    }
}

TEST_F(StepRecallTest, TheStepTimeIsSplitAndShown) {
    const struct {
        int ms;
        int seconds, hundredths;
        const char* shown;
    } cases[] = {{1000, 1, 0, "01:00"},    {1500, 1, 50, "01:50"}, {100, 0, 10, "00:10"}, {10000, 10, 0, "10:00"},
                 {21900, 21, 90, "21:90"}, {1234, 1, 23, "01:23"}, {1050, 1, 5, "01:5"}};
    for (const auto& c : cases) {
        program.Show.Set(plTime, 1, 1, c.ms);
        Recall();
        EXPECT_EQ(program.State.StepSeconds, c.seconds) << c.ms;
        EXPECT_EQ(program.State.StepHundredths, c.hundredths) << c.ms;
        EXPECT_EQ(w.Get<Control>("StaticTime").Caption(), c.shown) << c.ms;
        EXPECT_EQ(Monitor()[0], std::to_string(c.ms));
    }
}

TEST_F(StepRecallTest, TheDmxCallsOfARecallInOrderWithAStrobeStep) {
    program.Show.StoreStep(1, 1, 2000, LiveValuesRecord{10, 20, 240, 47, 140, 100, 30, 228});
    Recall();
    // Each Apply sends the whole frame; the bars moved from code add frames of their own.
    // The colour bar moves before its flag is set, so only ApplyColor sends the colour;
    // the strobe bar moves after its flag is set and sends the shutter, which the recall
    // itself never does; the rotation bar sends once more.
    std::vector<std::vector<int>> frames = {{10, 128, 232, 0, 0, 0, 124, 76},       // pan
                                            {10, 20, 232, 0, 0, 0, 124, 76},        // tilt
                                            {10, 20, 240, 0, 0, 0, 124, 76},        // speed preset
                                            {10, 20, 240, 47, 0, 0, 124, 76},       // gobo
                                            {10, 20, 240, 47, 140, 0, 124, 76},     // colour
                                            {10, 20, 240, 47, 140, 100, 124, 76},   // ShutterBarChange
                                            {10, 20, 240, 47, 140, 100, 30, 76},    // RotLinksBarChange
                                            {10, 20, 240, 47, 140, 100, 30, 76},    // ApplyRotation
                                            {10, 20, 240, 47, 140, 100, 30, 228}};  // effect
    Sets expected;
    for (const auto& f : frames) {
        const Sets one = Frame(f);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(dmx.Sets(), expected);
    EXPECT_EQ(dmx.calls.back().op, Op::EndOfEvent);
}

TEST_F(StepRecallTest, APanOutOfRangeStopsTheRecallAtThePan) {
    program.Show.Set(plTime, 1, 1, 2500);
    program.Show.Set(plTilt, 1, 1, 7);
    RecallWith(0, 256);
    EXPECT_EQ(host.log, std::vector<std::string>{kRangeError});
    // Time loaded and shown; nothing of the pan or after it.
    EXPECT_EQ(program.State.StepTime, 2500);
    EXPECT_EQ(w.Get<Control>("StaticTime").Caption(), "02:50");
    EXPECT_EQ(program.Output.LiveValues.Pan, 128);
    EXPECT_EQ(program.Output.LiveValues.Tilt, 128);
    EXPECT_EQ(w.Beam1.Left(), 148);
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(Monitor()[0], "1000");
}

TEST_F(StepRecallTest, ABarMovesAfterTheFlagsThatDecideWhetherItsHandlerSends) {
    // Step 1 leaves a speed preset and left rotation; step 2 has a bar speed and right
    // rotation. The speed bar moves while the preset still holds, so only ApplySpeed
    // sends the speed; the right-hand bar moves once its flag is set, so it sends too.
    program.Show.StoreStep(1, 1, 1000, LiveValuesRecord{10, 20, 240, 47, 0, 245, 30, 76});
    program.Show.StoreStep(2, 1, 1000, LiveValuesRecord{10, 20, 100, 47, 0, 245, 200, 76});
    Recall();
    program.State.CurStep = 2;
    Recall();
    std::vector<std::vector<int>> frames = {{10, 20, 240, 47, 0, 0, 30, 76},    // pan
                                            {10, 20, 240, 47, 0, 0, 30, 76},    // tilt
                                            {10, 20, 100, 47, 0, 0, 30, 76},    // speed
                                            {10, 20, 100, 47, 0, 0, 30, 76},    // gobo
                                            {10, 20, 100, 47, 0, 0, 30, 76},    // colour
                                            {10, 20, 100, 47, 0, 0, 200, 76},   // RotRechtsBarChange
                                            {10, 20, 100, 47, 0, 0, 200, 76},   // ApplyRotation
                                            {10, 20, 100, 47, 0, 0, 200, 76}};  // effect
    Sets expected;
    for (const auto& f : frames) {
        const Sets one = Frame(f);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(dmx.Sets(), expected);
    EXPECT_EQ(BarAt("VeloBar1"), 100);
    EXPECT_EQ(BarAt("RotRechtsBar"), 185);
    EXPECT_EQ(program.ModeFlags.Bits(), mfRotRight);
}

}  // namespace
}  // namespace lumiroute::testing
