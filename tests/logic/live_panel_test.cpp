// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "panel/mode_flags.h"
#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

constexpr std::uint8_t mfRotStop = mfRotLeft | mfRotRight;

class LivePanelTest : public ProgramTest {
protected:
    LivePanelTest() { StartUp(); }

    SpeedButton& Button(const std::string& name) { return w.Get<SpeedButton>(name); }
    ScrollBar& Bar(const std::string& name) { return w.Get<ScrollBar>(name); }
    void Move(const std::string& bar, int position) {
        User([&] { Bar(bar).SetPosition(position); });
    }
    void PadDown(MouseButton b) {
        User([&] { w.Image1.OnMouseDown(b, 10, 10); });
    }
    void PadMove(int x, int y) {
        User([&] { w.Image1.OnMouseMove(x, y); });
    }
    void PadUp(MouseButton b) {
        User([&] { w.Image1.OnMouseUp(b, 10, 10); });
    }

    Control& ValueLabel(int offset) {
        const char* names[] = {"LabelPan", "LabelTilt", "LabelSpeed",   "LabelGobo",
                               "Label14",  "Label34",   "LabelGoboRot", "Label35"};
        return w.Get<Control>(names[offset]);
    }
    void PlaceSlot1(const std::string& typed) {
        User([&] { w.AdrSc(1).SetText(typed); });
        dmx.Clear();
        host.log.clear();
    }
};

struct ButtonCase {
    const char* button;
    int offset;  // channel offset from slot 1's start
    int value;
    std::uint8_t flags_before, flags_after;
};

constexpr std::uint8_t kAll = mfColorScroll | mfSpeedPreset | mfRotLeft | mfRotRight | mfStrobe;

const ButtonCase kButtons[] = {
    {"VFarbe1", 4, 0, kAll, kAll & ~mfColorScroll},
    {"VFarbe2", 4, 22, mfColorScroll, 0},
    {"VFarbe3", 4, 36, mfColorScroll, 0},
    {"VFarbe4", 4, 52, 0, 0},
    {"VFarbe5", 4, 68, 0, 0},
    {"VFarbe6", 4, 84, 0, 0},
    {"VFarbe7", 4, 100, 0, 0},
    {"VFarbe8", 4, 116, 0, 0},
    {"HFarbe1", 4, 12, mfColorScroll, 0},
    {"HFarbe2", 4, 28, 0, 0},
    {"HFarbe3", 4, 44, 0, 0},
    {"HFarbe4", 4, 60, 0, 0},
    {"HFarbe5", 4, 76, 0, 0},
    {"HFarbe6", 4, 92, 0, 0},
    {"HFarbe7", 4, 108, 0, 0},
    {"HFarbe8", 4, 124, kAll, kAll & ~mfColorScroll},
    {"SpeedButLow", 2, 236, 0, mfSpeedPreset},
    {"SpeedButMed", 2, 244, mfStrobe, mfStrobe | mfSpeedPreset},
    {"SpeedButFast", 2, 251, mfSpeedPreset, mfSpeedPreset},
    {"Gobo1But", 3, 0, kAll, kAll},
    {"Gobo2But", 3, 47, 0, 0},
    {"Gobo3But", 3, 78, 0, 0},
    {"Gobo4But", 3, 110, 0, 0},
    {"Gobo5But", 3, 142, 0, 0},
    {"Gobo6But", 3, 174, 0, 0},
    {"Gobo7But", 3, 206, kAll, kAll},
    {"RotStopBut", 6, 124, mfRotRight | mfStrobe, mfRotStop | mfStrobe},
    {"ShutOpenBut", 5, 245, mfStrobe | mfColorScroll, mfColorScroll},
    {"ShutCloseBut", 5, 0, mfStrobe, 0},
    {"ShutFlashBut", 5, 255, kAll, kAll & ~mfStrobe},
    {"EffOpen", 7, 76, kAll, kAll},
    {"EffFloodBut", 7, 0, 0, 0},
    {"EffArtBut", 7, 127, 0, 0},
    {"EffDayBut", 7, 178, 0, 0},
    {"EffPrismBut", 7, 228, kAll, kAll},
};

TEST_F(LivePanelTest, EveryValueButtonSendsItsTagOnItsChannelAndChangesOnlyItsFlags) {
    // 416 is the highest address the window offers for slot 1.
    for (int start : {1, 416}) {
        if (start != 1) PlaceSlot1(std::to_string(start));
        for (const ButtonCase& c : kButtons) {
            SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(start));
            program.ModeFlags.Assign(c.flags_before);
            dmx.Clear();
            Click(c.button);
            const auto sets = dmx.Sets();
            ASSERT_EQ(sets.size(), static_cast<size_t>(start + 7));
            EXPECT_EQ(sets[start - 1 + c.offset], std::make_pair(start + c.offset, c.value));
            EXPECT_EQ(program.Output.LiveValues[c.offset], c.value);
            EXPECT_EQ(ValueLabel(c.offset).Caption(), std::to_string(c.value));
            EXPECT_EQ(program.ModeFlags.Bits(), c.flags_after);
        }
    }
    EXPECT_TRUE(host.log.empty());
}

TEST_F(LivePanelTest, TheValueIsTheButtonsTagAtTheMomentOfTheClick) {
    Button("VFarbe3").SetTag(99);
    Button("Gobo2But").SetTag(1);
    Click("VFarbe3");
    Click("Gobo2But");
    EXPECT_EQ(Last(5), 99);
    EXPECT_EQ(Last(4), 1);
}

// A bar sends only while its mode is selected; the button that selects the mode sends
// the bar's current position at once.
struct BarCase {
    const char* bar;
    const char* park;  // selects another mode ("" = parked at start)
    const char* live;  // selects the bar's mode
    const char* park_after;
    int offset;
    int pos1, sent1, pos2, sent2;
};

TEST_F(LivePanelTest, AParkedBarMovesSilentlyAndItsModeButtonSendsItsPosition) {
    const BarCase cases[] = {
        {"VeloBar1", "SpeedButLow", "SpeedButNorm", "SpeedButMed", 2, 100, 100, 0, 0},
        {"RotLinksBar", "RotStopBut", "RotLinksBut", "RotRechtsBut", 6, 50, 50, 0, 0},
        {"RotRechtsBar", "RotLinksBut", "RotRechtsBut", "RotStopBut", 6, 130, 255, 255, 130},
        {"ShutterBar", "", "StrobeBut", "ShutOpenBut", 5, 100, 100, 10, 10},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.bar);
        const int channel = 1 + c.offset;
        if (*c.park) Click(c.park);
        const int held = program.Output.LiveValues[c.offset];
        const std::string shown = ValueLabel(c.offset).Caption();
        dmx.Clear();

        Move(c.bar, c.pos1);
        EXPECT_EQ(dmx.Count(Op::Set), 0);
        EXPECT_EQ(program.Output.LiveValues[c.offset], held);
        EXPECT_EQ(ValueLabel(c.offset).Caption(), shown);

        Click(c.live);
        EXPECT_EQ(dmx.SentOn(channel), std::vector<int>{c.sent1});
        Move(c.bar, c.pos2);
        EXPECT_EQ(dmx.SentOn(channel), (std::vector<int>{c.sent1, c.sent2}));
        EXPECT_EQ(ValueLabel(c.offset).Caption(), std::to_string(c.sent2));

        Click(c.park_after);
        dmx.Clear();
        Move(c.bar, c.pos1);
        EXPECT_EQ(dmx.Count(Op::Set), 0);
    }
}

struct RotationCase {
    std::vector<const char*> clicks;
    std::uint8_t state;
    bool left_live, right_live;
};

TEST_F(LivePanelTest, TheRotationBarsFollowTheFourStatesOfTheTwoBits) {
    const RotationCase cases[] = {
        {{}, 0, false, false},  // none chosen yet, while RotStopBut shows pressed
        {{"RotLinksBut"}, mfRotLeft, true, false},
        {{"RotRechtsBut"}, mfRotRight, false, true},
        {{"RotStopBut"}, mfRotStop, false, false},
        {{"RotRechtsBut", "RotLinksBut"}, mfRotLeft, true, false},
        {{"RotLinksBut", "RotRechtsBut"}, mfRotRight, false, true},
        {{"RotStopBut", "RotLinksBut"}, mfRotLeft, true, false},
        {{"RotStopBut", "RotRechtsBut"}, mfRotRight, false, true},
        {{"RotRechtsBut", "RotStopBut"}, mfRotStop, false, false},
    };
    constexpr std::uint8_t kOthers = mfColorScroll | mfSpeedPreset | mfStrobe;
    for (const RotationCase& c : cases) {
        std::string trace = "after";
        for (const char* b : c.clicks) trace += std::string(" ") + b;
        SCOPED_TRACE(trace);
        ProgramRig r;
        r.StartUp();
        r.program.ModeFlags.Assign(kOthers);  // the rotation handlers must leave these alone
        for (const char* b : c.clicks) r.Click(b);
        EXPECT_EQ(r.program.ModeFlags.Bits(), kOthers | c.state);

        auto moved = [&](const char* bar, int position) {
            r.dmx.Clear();
            r.User([&] { r.w.Get<ScrollBar>(bar).SetPosition(position); });
            return r.dmx.SentOn(7);
        };
        // Both ends of each bar: the left one's top sends 0, the right one's runs 255..130.
        EXPECT_EQ(moved("RotLinksBar", 0), c.left_live ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(moved("RotRechtsBar", 130), c.right_live ? std::vector<int>{255} : std::vector<int>{});
        EXPECT_EQ(moved("RotRechtsBar", 255), c.right_live ? std::vector<int>{130} : std::vector<int>{});
    }
}

TEST_F(LivePanelTest, TheColourBarsHintFollowsItsPositionWhetherItSendsOrNot) {
    ScrollBar& bar = Bar("BarColorScroll");
    EXPECT_EQ(bar.Hint(), "");

    Move("BarColorScroll", 200);
    EXPECT_EQ(bar.Hint(), "200");
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(program.Output.LiveValues.Color, 0);

    Click("FarbDurchlauf");
    EXPECT_EQ(program.ModeFlags.Bits(), mfColorScroll);
    Move("BarColorScroll", 255);
    EXPECT_EQ(bar.Hint(), "255");
    EXPECT_EQ(dmx.SentOn(5), (std::vector<int>{200, 255}));
    EXPECT_EQ(w.Label14.Caption(), "255");

    // A colour button ends the scrolling.
    Click("VFarbe2");
    dmx.Clear();
    Move("BarColorScroll", 128);
    EXPECT_EQ(bar.Hint(), "128");
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(program.Output.LiveValues.Color, 22);
}

struct PadCase {
    int x, y, pan, tilt;
};

TEST_F(LivePanelTest, APadMoveClampsThePointerAndSendsPanThenTilt) {
    const PadCase cases[] = {
        {-30, -5, 0, 0},  // beyond the left and top edges, while the pad keeps the mouse
        {0, 0, 0, 0},         {100, 37, 100, 37},
        {255, 255, 255, 255}, {275, 300, 255, 255},  // the marker's 20 extra pixels and beyond
        {256, -1, 255, 0},    {-1, 400, 0, 255},
    };
    PadDown(MouseButton::Left);
    for (const PadCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const int old_tilt = program.Output.LiveValues.Tilt;
        dmx.Clear();
        PadMove(c.x, c.y);
        EXPECT_EQ(w.Beam1.Left(), 20 + c.pan);
        EXPECT_EQ(w.Beam1.Top(), 45 + c.tilt);
        EXPECT_EQ(w.LabelPan.Caption(), std::to_string(c.pan));
        EXPECT_EQ(w.LabelTilt.Caption(), std::to_string(c.tilt));
        // Two whole frames: the first carries the new pan with the old tilt.
        ASSERT_EQ(dmx.Sets().size(), 16u);
        EXPECT_EQ(dmx.SentOn(1), (std::vector<int>{c.pan, c.pan}));
        EXPECT_EQ(dmx.SentOn(2), (std::vector<int>{old_tilt, c.tilt}));
    }
}

TEST_F(LivePanelTest, OnlyAPressOnThePadStartsADragAndOnlyAReleaseOnItEndsIt) {
    PadMove(50, 50);
    EXPECT_EQ(dmx.Count(Op::Set), 0);

    PadDown(MouseButton::Left);
    EXPECT_TRUE(program.Panel.PadDragging());
    EXPECT_EQ(dmx.Count(Op::Set), 0);  // a press alone sends nothing
    PadUp(MouseButton::Left);
    PadMove(50, 50);
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(w.Beam1.Left(), 148);

    // The pad does not keep the mouse for the right button: a release elsewhere never
    // reaches it, and moves over the pad go on steering until a release on it.
    PadDown(MouseButton::Right);
    PadMove(60, 70);
    EXPECT_TRUE(program.Panel.PadDragging());
    EXPECT_EQ(dmx.SentOn(1), (std::vector<int>{60, 60}));
    PadUp(MouseButton::Right);
    EXPECT_FALSE(program.Panel.PadDragging());
    dmx.Clear();
    PadMove(80, 80);
    EXPECT_EQ(dmx.Count(Op::Set), 0);
}

TEST_F(LivePanelTest, OneFlashSends255AndLeavesTheGroupShowingClosedWithoutStrobe) {
    Click("StrobeBut");
    dmx.Clear();
    Click("ShutFlashBut");
    EXPECT_EQ(dmx.SentOn(6), std::vector<int>{255});
    EXPECT_TRUE(w.ShutCloseBut.Down());
    EXPECT_FALSE(w.StrobeBut.Down());
    EXPECT_FALSE(Button("ShutFlashBut").Down());
    EXPECT_EQ(program.ModeFlags.Bits() & mfStrobe, 0);

    // The strobe bar is parked and later frames keep the flash value: pressing "Zu" from
    // code ran no click.
    dmx.Clear();
    Move("ShutterBar", 50);
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    Click("Gobo3But");
    EXPECT_EQ(dmx.SentOn(6), std::vector<int>{255});
    EXPECT_EQ(program.Output.LiveValues.Shutter, 255);
}

TEST_F(LivePanelTest, TheResetSends255DirectlyLocksTheWindowForOneIntervalThenRestoresTheColour) {
    Click("VFarbe3");
    dmx.Clear();

    Click("ResetBut");
    EXPECT_EQ(dmx.Sets(), (std::vector<std::pair<int, int>>{{5, 255}}));
    EXPECT_EQ(w.Label14.Caption(), "255");
    EXPECT_EQ(program.Output.DmxBuffer()[5], 36);
    EXPECT_EQ(program.Output.LiveValues.Color, 36);
    EXPECT_TRUE(w.TimerReset.Enabled());
    EXPECT_FALSE(w.Form1.Enabled());
    EXPECT_FALSE(Button("ResetBut").Down());

    // The locked window takes no input.
    Click("VFarbe1");
    clock.Advance(999);
    EXPECT_EQ(dmx.Count(Op::Set), 1);
    EXPECT_FALSE(w.Form1.Enabled());

    clock.Advance(1);
    EXPECT_EQ(dmx.Sets().size(), 9u);
    EXPECT_EQ(dmx.SentOn(5), (std::vector<int>{255, 36}));
    EXPECT_EQ(w.Label14.Caption(), "36");
    EXPECT_FALSE(w.TimerReset.Enabled());
    EXPECT_TRUE(w.Form1.Enabled());

    clock.Advance(5000);
    EXPECT_EQ(dmx.Sets().size(), 9u);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(LivePanelTest, TheResetEndsAtTheFirstTickWhereverSlotOneLies) {
    struct Case {
        const char* typed;
        int colour_channel;
        bool restored;  // false: the colour channel lies beyond the universe
    };
    for (Case c : {Case{"416", 420, true}, Case{"500", 504, false}}) {
        SCOPED_TRACE(c.typed);
        ProgramRig r;
        RecordingDmx& d = r.dmx;
        ScriptedHost& h = r.host;
        Program& p = r.program;
        ManualClock& clk = r.clock;
        r.StartUp();
        r.User([&] { p.Window.AdrSc(1).SetText(c.typed); });  // not left: stays as typed
        d.Clear();
        h.log.clear();

        r.Click("ResetBut");
        EXPECT_EQ(d.Sets(), (std::vector<std::pair<int, int>>{{c.colour_channel, 255}}));
        EXPECT_TRUE(h.log.empty());

        clk.Advance(1000);
        EXPECT_FALSE(p.Window.TimerReset.Enabled());
        EXPECT_TRUE(p.Window.Form1.Enabled());
        if (c.restored) {
            EXPECT_TRUE(h.log.empty());
            EXPECT_EQ(d.Sets().size(), 1u + 423u);
            EXPECT_EQ(d.Sets().back(), std::make_pair(423, 76));
            EXPECT_EQ(p.Window.Label14.Caption(), "0");
        } else {
            EXPECT_EQ(h.log, std::vector<std::string>{kRangeError});
            EXPECT_EQ(d.Count(Op::Set), 1);
        }
        clk.Advance(3000);
        EXPECT_LE(h.log.size(), 1u);
    }
}

}  // namespace
}  // namespace lumiroute::testing
