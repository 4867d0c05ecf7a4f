#pragma once

#include <gtest/gtest.h>

#include "manual_clock.h"
#include "recording_dmx.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::testing {

// A program wired to a recording DMX interface, a scripted host and a manual clock.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        clock.run_tick = [this](const std::function<void()>& tick) { program.Input(tick); };
        for (const auto& t : program.Window.Timers()) clock.Attach(*t);
    }

    // Start-up as the program runs it, then forget its traffic and messages.
    void StartUp() {
        program.Input([this] { program.Initialiesierung(); });
        dmx.Clear();
        host.log.clear();
    }
    // A user action, through the event entry.
    void User(const std::function<void()>& action) { program.Input(action); }

    RecordingDmx dmx;
    ScriptedHost host;
    Program program{dmx, host};
    ManualClock clock;
    MainWindow& w = program.Window;
};

}  // namespace lumiroute::testing
