// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "manual_clock.h"
#include "recording_dmx.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::testing {

// A program wired to a recording DMX interface, a scripted host and a manual clock that
// drives every timer of the window through the event entry. A test that needs several
// programs (one per case of a table) makes one rig each.
class ProgramRig {
public:
    ProgramRig() {
        clock.run_tick = [this](const std::function<void()>& tick) { program.Input(tick); };
        for (const auto& t : program.Window.Timers()) clock.Attach(*t);
        // The clock's milliseconds on the output's clock, from its epoch.
        program.TimerDue = [this](const Timer& t) -> std::optional<DmxTime> {
            const auto due = clock.DueOf(t);
            if (!due) return std::nullopt;
            return DmxTime{} + std::chrono::milliseconds(*due);
        };
    }
    ProgramRig(const ProgramRig&) = delete;
    ProgramRig& operator=(const ProgramRig&) = delete;

    // Start-up as the program runs it, then forget its traffic and messages.
    void StartUp() {
        program.Input([this] { program.Initialiesierung(); });
        dmx.Clear();
        host.log.clear();
    }
    // A user action, through the event entry.
    void User(const std::function<void()>& action) { program.Input(action); }
    // A click on the speed button `name`, through the event entry.
    void Click(const std::string& name) {
        User([&] { program.Window.Get<SpeedButton>(name).Click(); });
    }
    // The last value sent on `channel`, -1 if none.
    int Last(int channel) const {
        const std::vector<int> sent = dmx.SentOn(channel);
        return sent.empty() ? -1 : sent.back();
    }
    // The program goes as at the end of the run; the interface and the host stay to be
    // looked at.
    void EndProgram() { running_.reset(); }

    RecordingDmx dmx;
    ScriptedHost host;

private:
    struct Running {
        Running(RecordingDmx& dmx, ScriptedHost& host) : program(dmx, host) {}
        Program program;
        ManualClock clock;  // lets go of the program's timers before they go
    };
    std::optional<Running> running_{std::in_place, dmx, host};

public:
    Program& program = running_->program;
    ManualClock& clock = running_->clock;
    MainWindow& w = program.Window;
};

class ProgramTest : public ::testing::Test, public ProgramRig {};

}  // namespace lumiroute::testing
