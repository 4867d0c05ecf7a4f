// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

class PortTest : public ProgramTest {
protected:
    int CheckedPorts() { return w.LPT1.Checked() + w.LPT2.Checked() + w.LPT3.Checked(); }
};

TEST_F(PortTest, TheChosenPortIsOpenedAndCarriesTheOnlyCheckMark) {
    dmx.open_result = 0;
    StartUp();
    EXPECT_TRUE(w.LPT1.Checked());
    struct Case {
        MenuItem* item;
        int port;
    };
    for (Case c : {Case{&w.LPT2, 2}, Case{&w.LPT3, 3}, Case{&w.LPT3, 3}, Case{&w.LPT1, 1}}) {
        dmx.Clear();
        User([&] { c.item->Click(); });
        EXPECT_EQ(dmx.calls.front(), (RecordingDmx::Call{Op::EndOfEvent}));  // choosing opens nothing
        EXPECT_TRUE(c.item->Checked());
        EXPECT_EQ(CheckedPorts(), 1);
        User([&] { w.Start1.Click(); });
        EXPECT_EQ(dmx.calls[1], (RecordingDmx::Call{Op::Open, c.port}));
    }
}

TEST_F(PortTest, AFailedStartWarnsAndEveryAttemptOpensAgain) {
    dmx.open_result = 0;
    StartUp();
    User([&] { w.Start1.Click(); });
    User([&] { w.Start1.Click(); });
    EXPECT_EQ(host.Count("warning: Druckerport nicht vorhanden!"), 2);
    EXPECT_EQ(dmx.Count(Op::Open), 2);
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_TRUE(w.Start1.Enabled());
}

TEST_F(PortTest, StopThenStartOpensAgainAndSendsBlackoutAndFrame) {
    StartUp();
    User([&] { w.Stop1.Click(); });
    EXPECT_EQ(dmx.calls.front(), (RecordingDmx::Call{Op::Close}));
    EXPECT_TRUE(w.Start1.Enabled());
    EXPECT_FALSE(w.Stop1.Enabled());
    EXPECT_TRUE(w.Druckerportauswhlen1.Enabled());
    // While running the port items cannot be reached.
    User([&] { w.Start1.Click(); });
    User([&] { w.LPT2.Click(); });
    EXPECT_EQ(program.Port.PortIndex(), 0);
    EXPECT_TRUE(w.LPT1.Checked());

    std::vector<std::pair<int, int>> expected = {{3, 232}, {6, 0}};
    for (auto s : Frame({128, 128, 232, 0, 0, 0, 124, 76})) expected.push_back(s);
    EXPECT_EQ(dmx.Sets(), expected);
    EXPECT_EQ(dmx.Count(Op::Open), 1);
}

}  // namespace
}  // namespace lumiroute::testing
