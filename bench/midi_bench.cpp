// SPDX-License-Identifier: GPL-3.0-or-later
// The MIDI controller's figures, on the program's own timers driven by a manual clock.
//
// leds: a scene of 0.1 s steps, each with another colour, gobo and effect, played for
//   SECONDS with an APC mini mk2's session lit from the feed: the CPU time the LEDs add
//   over the same run without a controller, and the LED messages a second it sends.
// flood: a batch of 10,000 fader moves with a pad press among every 100, as a port
//   that fell behind hands them over: the time a message at the session.
//
//   midi_bench [leds SECONDS | flood]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "remote/midi_mapping.h"
#include "remote_rig.h"

namespace {

using namespace lumiroute;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

remote::MidiMapping Mk2() {
    std::ostringstream err;
    return remote::ParseMidiConf("profile = apc-mini-mk2\n", "midi.conf", err);
}

int Leds(int seconds) {
    struct Run {
        double cpu = 0;
        long long messages = 0;
    };
    auto run = [seconds](bool controller) {
        testing::RemoteRig rig;
        Program& program = rig.program;
        for (int step = 1; step <= 10; ++step) {
            program.Show.Set(plTime, step, 1, 100);
            for (int plane = plPan; plane <= plEffect; ++plane) program.Show.Set(plane, step, 1, 128);
            program.Show.Set(plColor, step, 1, step * 12);
            program.Show.Set(plGobo, step, 1, step * 20);
        }
        program.Show.Set(plSteps, 1, 1, 10);
        std::optional<remote::MidiSession> session;
        if (controller) {
            session.emplace(rig.core, Mk2());
            session->Connect(rig.clock.Now());
            (void)session->Flush(rig.clock.Now());
        }
        program.Input([&] { program.Window.Get<ComboBox>("ComboBoxShow").Select(0); });
        program.Input([&] { program.Window.Get<SpeedButton>("BtnPlay").Click(); });
        Run r;
        const double started = CpuSeconds();
        for (long long ms = 0; ms < seconds * 1000LL; ++ms) {
            rig.clock.Advance(1);
            if (session) {
                const auto due = session->NextDue(rig.clock.Now());
                if (due && *due <= rig.clock.Now()) r.messages += static_cast<long long>(session->Flush(*due).size());
            }
            if (ms % 1000 == 999) rig.dmx.Clear();
        }
        r.cpu = CpuSeconds() - started;
        return r;
    };
    const Run bare = run(false);
    const Run lit = run(true);
    std::printf("scene of 0.1 s steps played for %d s (manual clock), APC mini mk2 lit from the feed\n", seconds);
    std::printf("  CPU without a controller: %.3f s; with: %.3f s; added: %.3f%% of one core\n", bare.cpu, lit.cpu,
                100.0 * (lit.cpu - bare.cpu) / seconds);
    std::printf("  LED messages a second: %.1f\n", static_cast<double>(lit.messages) / seconds);
    return 0;
}

int Flood() {
    testing::RemoteRig rig;
    remote::MidiSession session(rig.core, Mk2());
    std::vector<remote::MidiMessage> batch;
    for (int k = 0; k < 10000; ++k) {
        if (k % 100 == 50) batch.push_back(remote::NoteOn(1, 0x38 + (k / 100) % 8, 127));  // a colour pad
        batch.push_back(remote::ControlChange(1, 50, k % 128));                            // the speed fader
    }
    const double started = CpuSeconds();
    const auto receipt = session.Receive(batch, 0);
    const double took = CpuSeconds() - started;
    std::printf(
        "a batch of %zu messages (10,000 fader moves, a pad press every 100) at the session: %.2f ms, "
        "%.3f us a message; %d commands ran\n",
        batch.size(), took * 1e3, took * 1e6 / static_cast<double>(batch.size()), receipt.run);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "leds";
    if (mode == "leds") return Leds(argc > 2 ? std::atoi(argv[2]) : 60);
    if (mode == "flood") return Flood();
    std::fprintf(stderr, "usage: %s [leds SECONDS | flood]\n", argv[0]);
    return 2;
}
