// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view's spots: each value of a channel looks as the window's decode shows it
// (the button a recall of it presses), and the spots are those of the frame.
#include "panel/stage_spot.h"

#include <gtest/gtest.h>

#include <string>

#include "panel/recall_decode.h"
#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

class StageSpotTest : public ProgramTest {
protected:
    StageSpotTest() { StartUp(); }

    // The name of the pressed button of radio group `group` after recalling v on channel k.
    std::string PressedAfter(int k, int v, int group) {
        RecallChannel({controls, program.Output, program.ModeFlags}, k, std::uint8_t(v));
        std::string pressed;
        for (const ControlRow& row : WindowLayout())
            if (row.kind == ControlKind::SpeedButton && row.group == group && w.Get<SpeedButton>(row.name).Down())
                pressed += row.name;
        return pressed;
    }

    LivePanelControls controls = LivePanelControls::Of(w);
};

TEST_F(StageSpotTest, EveryValueLooksAsTheButtonARecallOfItPresses) {
    constexpr int kColorGroup = 1, kGoboGroup = 4, kShutterGroup = 6, kEffectGroup = 7;
    const char* effects[] = {"EffOpen", "EffFloodBut", "EffArtBut", "EffDayBut", "EffPrismBut"};
    double last_scroll = 0, last_strobe = 100;
    for (int v = 0; v <= 255; ++v) {
        SCOPED_TRACE(v);
        ScannerValues values{};
        values.fill(std::uint8_t(v));
        const SpotLook look = SpotLookOf(values);
        EXPECT_DOUBLE_EQ(look.x, v / 255.0);
        EXPECT_DOUBLE_EQ(look.y, v / 255.0);

        const std::string colour = PressedAfter(4, v, kColorGroup);
        if (colour == "FarbDurchlauf") {
            EXPECT_GT(look.scroll_hz, last_scroll) << "faster along the bar";
            last_scroll = look.scroll_hz;
        } else {
            EXPECT_EQ(look.scroll_hz, 0);
            EXPECT_EQ(colour, (look.half ? "HFarbe" : "VFarbe") + std::to_string(look.colour + 1));
        }
        EXPECT_EQ(PressedAfter(3, v, kGoboGroup), "Gobo" + std::to_string(look.gobo + 1) + "But");
        EXPECT_EQ(PressedAfter(7, v, kEffectGroup), effects[static_cast<int>(look.effect)]);

        const std::string shutter = PressedAfter(5, v, kShutterGroup);
        EXPECT_EQ(look.visible, shutter != "ShutCloseBut") << shutter;
        if (shutter == "StrobeBut") {
            EXPECT_LT(look.strobe_hz, last_strobe) << "slower down the bar";
            last_strobe = look.strobe_hz;
        } else {
            EXPECT_EQ(look.strobe_hz, 0) << shutter;
        }
    }
    EXPECT_NEAR(last_strobe, 1, 1e-9) << "the bar's bottom label: 1 Blitz/s";
}

TEST(StageSpotTiming, FlashesAndScrollsOnlyWhereTheValuesSaySo) {
    SpotLook steady;
    steady.colour = 3;
    SpotLook strobe = steady;
    strobe.strobe_hz = 2;
    SpotLook closed = steady;
    closed.visible = false;
    SpotLook scroll = steady;
    scroll.scroll_hz = 1;
    struct Case {
        const char* what;
        const SpotLook& look;
        double at;
        bool lit;
        int colour;
    };
    const Case kCases[] = {
        {"steady", steady, 0.7, true, 3},       {"strobe flash", strobe, 0.1, true, 3},
        {"strobe dark", strobe, 0.4, false, 3}, {"next flash", strobe, 0.55, true, 3},
        {"closed", closed, 0.1, false, 3},      {"scroll start", scroll, 0.2, true, 0},
        {"scroll on", scroll, 2.5, true, 2},    {"scroll round", scroll, 9.5, true, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SpotLitAt(c.look, c.at), c.lit);
        EXPECT_EQ(SpotColourAt(c.look, c.at), c.colour);
    }
    SpotLook prism = steady;
    prism.effect = SpotEffect::kPrism;
    EXPECT_EQ(SpotBeams(steady).size(), 1u);
    EXPECT_EQ(SpotBeams(prism).size(), 3u);
}

TEST_F(StageSpotTest, TheSpotsAreSlotOneAndItsFollowersAsTheFrameHoldsThem) {
    EXPECT_EQ(StageSpots(program.Output).size(), 1u) << "no rig: slot 1 alone";
    RigSettings rig;
    rig.follow_selected = true;
    rig.by_slot[3] = {.follows = true, .mounting = {.invert_pan = true}};
    rig.by_slot[6] = {.follows = true, .mounting = {.swap = true}};
    User([&] { program.ScannerRig.SetRig(rig); });
    User([&] {
        w.Image1.OnMouseDown(MouseButton::Left, 40, 200);
        w.Image1.OnMouseMove(40, 200);
    });
    const std::vector<StageSpot> spots = StageSpots(program.Output);
    ASSERT_EQ(spots.size(), 3u);
    const int slots[] = {1, 3, 6};
    const double pan = program.Output.LiveValues.Pan, tilt = program.Output.LiveValues.Tilt;
    ASSERT_NE(pan, tilt);
    const double expect[][2] = {{pan, tilt}, {255 - pan, tilt}, {tilt, pan}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(slots[i]);
        EXPECT_EQ(spots[i].slot, slots[i]);
        EXPECT_DOUBLE_EQ(spots[i].look.x * 255, expect[i][0]);
        EXPECT_DOUBLE_EQ(spots[i].look.y * 255, expect[i][1]);
    }
}

}  // namespace
}  // namespace lumiroute::testing
