// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "controls/errors.h"
#include "panel/mode_flags.h"
#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

class LiveOutputTest : public ProgramTest {
protected:
    // Slot 1 at `start` with the buffer as start-up leaves it there.
    void PlaceSlot1(int start) {
        StartUp();
        LiveOutput& o = program.Output;
        for (int c = 1; c <= kDmxChannels; ++c) o.Buffer(c) = 0;
        o.PlaceSlot(1, start);
        for (int k = 0; k < 8; ++k) o.Buffer(start + k) = o.LiveValues[k];
        dmx.Clear();
    }
    LiveOutput& out = program.Output;
};

TEST_F(LiveOutputTest, ApplyShowsTheValueBuffersItAndSendsTheWholeFrame) {
    PlaceSlot1(1);
    out.LiveValues.Pan = 200;
    out.ApplyPan();
    EXPECT_EQ(w.LabelPan.Caption(), "200");
    EXPECT_EQ(out.DmxBuffer()[1], 200);
    EXPECT_EQ(dmx.Sets(), Frame({200, 128, 232, 0, 0, 245, 124, 76}));
}

TEST_F(LiveOutputTest, EveryApplySendsFromChannelOneUpToTheScannersLastChannel) {
    // 416 is the highest address the window offers; its channels reach 423.
    for (int start : {100, 249, 416}) {
        PlaceSlot1(start);
        out.LiveValues.Effect = 228;
        out.ApplyEffect();
        const auto sets = dmx.Sets();
        ASSERT_EQ(sets.size(), static_cast<size_t>(start + 7)) << start;
        for (int c = 1; c < start; ++c) EXPECT_EQ(sets[c - 1], std::make_pair(c, 0)) << c;
        EXPECT_EQ(sets.back(), std::make_pair(start + 7, 228));
        EXPECT_EQ(w.Label35.Caption(), "228");
        EXPECT_TRUE(host.log.empty()) << start;
    }
}

TEST_F(LiveOutputTest, ExtremeValuesPassUnchanged) {
    PlaceSlot1(1);
    for (int v : {0, 255}) {
        dmx.Clear();
        out.LiveValues.Gobo = static_cast<std::uint8_t>(v);
        out.ApplyGobo();
        EXPECT_EQ(w.LabelGobo.Caption(), std::to_string(v));
        EXPECT_EQ(dmx.Sets()[3], std::make_pair(4, v));
    }
}

TEST_F(LiveOutputTest, ApplyBeyondTheBufferIsRefusedWithoutAnyChange) {
    PlaceSlot1(1);
    out.PlaceSlot(1, 474);  // effect channel 481 lies outside the buffer
    const std::string before = w.Label35.Caption();
    User([&] { out.ApplyEffect(); });
    EXPECT_EQ(w.Label35.Caption(), before);
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{"error: Fehler bei Bereichspr\xC3\xBC"
                                                  "fung"}));
    // The program goes on: the next event works.
    out.PlaceSlot(1, 1);
    User([&] { out.ApplyRotation(); });
    EXPECT_EQ(dmx.Count(Op::Set), 8);
}

TEST_F(LiveOutputTest, BlackoutClosesTheShutterAtTheOutputOnlyAndKeepsTheLiveValues) {
    PlaceSlot1(1);
    out.LiveValues.Speed = 100;
    out.Buffer(3) = 100;
    program.ModeFlags.Assign(mfStrobe | mfColorScroll);
    w.StrobeBut.SetDown(true);
    w.Label47.SetCaption("245");
    w.Label34.SetCaption("245");

    out.Blackout();
    EXPECT_EQ(dmx.Sets(), (std::vector<std::pair<int, int>>{{3, 232}, {6, 0}}));
    EXPECT_EQ(w.Label47.Caption(), "0");
    EXPECT_EQ(w.Label34.Caption(), "0");
    EXPECT_EQ(w.LabelSpeed.Caption(), "232");
    EXPECT_TRUE(w.ShutCloseBut.Down());
    EXPECT_FALSE(w.StrobeBut.Down());
    EXPECT_EQ(program.ModeFlags.Bits(), mfColorScroll);
    EXPECT_EQ(out.LiveValues.Shutter, 245);
    EXPECT_EQ(out.DmxBuffer()[3], 100);
    EXPECT_EQ(out.DmxBuffer()[6], 0);

    // The next frame carries the buffered speed again and the closed shutter.
    dmx.Clear();
    out.ApplySpeed();
    EXPECT_EQ(dmx.Sets(), Frame({128, 128, 100, 0, 0, 0, 124, 76}));
}

TEST_F(LiveOutputTest, BlackoutWorksForEveryAddressTheWindowOffers) {
    PlaceSlot1(416);
    out.Blackout();
    EXPECT_EQ(dmx.Sets(), (std::vector<std::pair<int, int>>{{418, 232}, {421, 0}}));
    EXPECT_TRUE(host.log.empty());
}

}  // namespace
}  // namespace lumiroute::testing
