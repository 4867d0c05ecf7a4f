// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

class StartupTest : public ProgramTest {
protected:
    void Launch() {
        program.Input([this] { program.Initialiesierung(); });
    }
};

TEST_F(StartupTest, WithTheInterfaceTheTrafficIsBlackoutFrameBlackout) {
    Launch();
    const std::vector<RecordingDmx::Call> expected = {
        {Op::Open, 1},     {Op::Set, 3, 232}, {Op::Set, 6, 0}, {Op::Set, 1, 128}, {Op::Set, 2, 128},
        {Op::Set, 3, 232}, {Op::Set, 4, 0},   {Op::Set, 5, 0}, {Op::Set, 6, 0},   {Op::Set, 7, 124},
        {Op::Set, 8, 76},  {Op::Set, 3, 232}, {Op::Set, 6, 0}, {Op::EndOfEvent},
    };
    EXPECT_EQ(dmx.calls, expected);
    EXPECT_TRUE(host.log.empty());
    EXPECT_FALSE(w.Start1.Enabled());
    EXPECT_TRUE(w.Stop1.Enabled());
    EXPECT_FALSE(w.Druckerportauswhlen1.Enabled());
    EXPECT_TRUE(w.ShutCloseBut.Down());
    EXPECT_EQ(w.Label34.Caption(), "0");
    EXPECT_EQ(w.Label47.Caption(), "0");
    EXPECT_EQ(program.Output.LiveValues.Shutter, 245);
}

TEST_F(StartupTest, SetsTheSharedStateFromTheControls) {
    Launch();
    const LiveOutput& o = program.Output;
    EXPECT_EQ(o.StartAdr(1), 1);
    EXPECT_EQ(o.EndAdr(1), 8);
    EXPECT_EQ(o.StartAdr(8), 57);
    EXPECT_EQ(o.EndAdr(8), 64);
    EXPECT_EQ(w.LabelVBAdr(3).Caption(), "17 - 24");
    EXPECT_EQ(w.TimerSteps.Interval(), 1000);
    EXPECT_FALSE(w.TimerSteps.Enabled());
    EXPECT_EQ(host.hint_pause, 0);
    EXPECT_EQ(w.ScreenCursors.at(w.Image1.Cursor()), "Beam");
    const LiveValuesRecord expected{128, 128, 232, 0, 0, 245, 124, 76};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(o.LiveValues[k], expected[k]) << k;
    EXPECT_EQ(program.ModeFlags.Bits(), 0);
    // The start-up show: every step of every scene holds the defaults, every scene one step.
    EXPECT_EQ(program.Show.At(plTime, 100, 100), 1000);
    EXPECT_EQ(program.Show.At(plEffect, 100, 100), 76);
    EXPECT_EQ(program.Show.At(plSteps, 1, 100), 1);
    EXPECT_EQ(program.Show.At(plSteps, 2, 1), 0);
}

TEST_F(StartupTest, WithoutTheInterfaceOneWarningAndAWorkingWindow) {
    dmx.open_result = 0;
    Launch();
    EXPECT_EQ(host.log, (std::vector<std::string>{"warning: Druckerport nicht vorhanden!"}));
    EXPECT_TRUE(w.Start1.Enabled());
    EXPECT_FALSE(w.Stop1.Enabled());
    EXPECT_TRUE(w.Druckerportauswhlen1.Enabled());
    // Only stage 10's blackout reaches the interface.
    EXPECT_EQ(dmx.Sets(), (std::vector<std::pair<int, int>>{{3, 232}, {6, 0}}));
    // The live output keeps sending while closed.
    dmx.Clear();
    program.Input([&] { program.Output.ApplyGobo(); });
    EXPECT_EQ(dmx.Count(Op::Set), 8);
}

TEST_F(StartupTest, LeavingClosesTheInterfaceOnceByTheCloseBoxTwiceByTheMenu) {
    struct Case {
        bool by_menu;
        bool stop_first;
        int closes;
    };
    for (Case c : {Case{false, false, 1}, Case{true, false, 2}, Case{false, true, 2}}) {
        ProgramRig r;
        RecordingDmx& d = r.dmx;
        ScriptedHost& h = r.host;
        {
            Program& p = r.program;
            p.Input([&] { p.Initialiesierung(); });
            if (c.stop_first) p.Input([&] { p.Window.Stop1.Click(); });
            if (c.by_menu) p.Input([&] { p.Window.Beenden1.Click(); });
            EXPECT_EQ(h.Count("close"), c.by_menu ? 1 : 0);
            p.FormDestroy();  // the window is destroyed however the program ends
            p.FormDestroy();  // and only once, however many paths lead there
        }
        r.EndProgram();
        EXPECT_EQ(d.Count(Op::Close), c.closes) << c.by_menu << c.stop_first;
    }
}

}  // namespace
}  // namespace lumiroute::testing
