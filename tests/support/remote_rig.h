// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program as a remote sees it, without a window or a socket: the recording DMX
// interface, a scripted host that tells the remote when a box is open at the desk, the
// manual clock driving the window's timers, the program started, and the remote core
// over it. Tests, fuzz targets and benchmarks of the remotes build on it; a transport
// (OscServer, the web sessions) is made over `core`.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "manual_clock.h"
#include "recording_dmx.h"
#include "remote/desk_modal.h"
#include "remote/remote_core.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::testing {

template <class Dmx = RecordingDmx>
struct BasicRemoteRig {
    // `start`: run the start-up (Initialiesierung) and forget what it sent.
    explicit BasicRemoteRig(bool start = true) {
        clock.run_tick = [this](const std::function<void()>& tick) { program.Input(tick); };
        for (const auto& t : program.Window.Timers()) clock.Attach(*t);
        if (start) {
            program.Input([this] { program.Initialiesierung(); });
            if constexpr (requires { dmx.Clear(); }) dmx.Clear();
        }
    }
    BasicRemoteRig(const BasicRemoteRig&) = delete;
    BasicRemoteRig& operator=(const BasicRemoteRig&) = delete;

    remote::Reply Run(const std::string& path, std::vector<remote::Value> args = {}) {
        return core.Run(remote::Command{path, std::move(args)});
    }
    void Click(const std::string& button) {
        program.Input([&] { program.Window.Get<SpeedButton>(button).Click(); });
    }

    Dmx dmx;
    ScriptedHost host;
    remote::DeskModal modal;
    remote::ModalTrackingHost tracked{host, modal};
    Program program{dmx, tracked};
    ManualClock clock;
    remote::RemoteCore core{program, modal};
};

using RemoteRig = BasicRemoteRig<>;

}  // namespace lumiroute::testing
