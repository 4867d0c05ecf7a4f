// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/held_host.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "recording_dmx.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::testing {
namespace {

// Start-up before the platform exists: the wire sees what it sees with the platform
// there from the start, and the operator sees the same boxes afterwards, in order.
TEST(HeldHostTest, StartUpSendsAtOnceAndTheWarningComesOnRelease) {
    for (int open_result : {1, 0}) {
        SCOPED_TRACE(open_result);
        RecordingDmx direct_dmx;
        ScriptedHost direct_host;
        direct_dmx.open_result = open_result;
        Program direct(direct_dmx, direct_host);
        direct.Input([&] { direct.Initialiesierung(); });

        RecordingDmx dmx;
        dmx.open_result = open_result;
        HeldHost held;
        Program program(dmx, held);
        program.Input([&] { program.Initialiesierung(); });
        EXPECT_EQ(dmx.calls, direct_dmx.calls);

        ScriptedHost platform;
        // The hint pause is set ahead of the warning, as the stages ask for them.
        int hint_pause_during_box = -1;
        platform.while_modal = [&] { hint_pause_during_box = platform.hint_pause; };
        held.Release(platform);
        EXPECT_EQ(platform.log, direct_host.log);
        EXPECT_EQ(platform.hint_pause, 0);
        if (open_result == 0) EXPECT_EQ(hint_pause_during_box, 0);
        EXPECT_EQ(dmx.calls, direct_dmx.calls);
    }
}

TEST(HeldHostTest, KeepsTheOrderEvenForCallsMadeBehindAHeldBoxAndThenPassesThrough) {
    HeldHost held;
    held.ShowWarning("first");
    held.Beep();
    held.ShowError("second");
    EXPECT_THROW(held.Confirm("too early"), std::logic_error);
    EXPECT_THROW(held.RunOpenDialog({}), std::logic_error);

    ScriptedHost platform;
    bool asked = false;
    platform.while_modal = [&] {
        if (asked) return;
        asked = true;
        held.ShowWarning("behind the first box");
    };
    held.Release(platform);
    EXPECT_EQ(platform.log,
              (std::vector<std::string>{"warning: first", "beep", "error: second", "warning: behind the first box"}));
    EXPECT_TRUE(held.Released());

    platform.confirm_answers = {true};
    EXPECT_TRUE(held.Confirm("now"));
    held.CloseMainWindow();
    EXPECT_EQ(platform.log.back(), "close");
}

}  // namespace
}  // namespace lumiroute::testing
