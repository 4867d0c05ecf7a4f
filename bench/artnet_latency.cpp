// SPDX-License-Identifier: GPL-3.0-or-later
// Time from the start of an event (before its first DmxSetChannel) to the packet's
// arrival at a receiver on 127.0.0.1. The arrival is the kernel's receive timestamp, so
// a receiver thread that runs late on a busy machine adds nothing, and the clock starts
// before anything of the event ran, so no part of the send can fall before it. Events
// are spaced wider than the frame-rate limit, so every frame leaves inline from
// EndOfEvent and the figures show the send, not the deliberate pacing.
// In "pad" mode each event is a whole pointer move on the pan/tilt pad through the
// program's event entry, timed from the start of the event.
//
//   artnet_latency [EVENTS] [SPACING_MS] [event|pad]   (defaults: 2000, 25 ms, event)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "null_host.h"
#include "shell/program.h"
#include "stamped_receiver.h"

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int spacing_ms = argc > 2 ? std::atoi(argv[2]) : 25;
    const bool pad_mode = argc > 3 && std::string(argv[3]) == "pad";
    if (events < 1 || spacing_ms < 0 || (argc > 3 && !pad_mode && std::string(argv[3]) != "event")) {
        std::fprintf(stderr, "usage: %s [EVENTS>=1] [SPACING_MS>=0] [event|pad]\n", argv[0]);
        return 2;
    }

    // Channel 1 stands right after the 18-byte ArtDmx header.
    lumiroute::bench::StampedReceiver node(18);
    if (!node.Ok()) return 1;
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(events));
    int lost = 0;
    {
        lumiroute::ArtNetDmx out(node.Address());
        lumiroute::bench::NullHost host;
        lumiroute::Program program(out, host);
        if (pad_mode) {
            program.Input([&] { program.Initialiesierung(); });
            program.Input([&] { program.Window.Image1.OnMouseDown(lumiroute::MouseButton::Left, 0, 0); });
        } else if (out.DmxOpen(1) != 1) {
            return 1;
        }
        for (int i = 0; i < events; ++i) {
            const int level = 1 + i % 255;  // differs from the previous event's level
            const std::int64_t started = lumiroute::bench::NowNs();
            if (pad_mode) {
                // Pan is channel 1 with slot 1 at its start-up address.
                program.Input([&] { program.Window.Image1.OnMouseMove(level, 128); });
            } else {
                out.DmxSetChannel(1, level);
                out.EndOfEvent();
            }
            if (const auto arrived = node.WaitFor(level))
                micros.push_back(static_cast<double>(*arrived - started) / 1e3);
            else
                ++lost;
            std::this_thread::sleep_for(std::chrono::milliseconds(spacing_ms));
        }
    }
    std::printf("Art-Net %s -> arrival on 127.0.0.1, %zu packets, %d lost, %d ms apart\n",
                pad_mode ? "pad move" : "event", micros.size(), lost, spacing_ms);
    return lumiroute::bench::PrintLatencies(micros, events) && lost == 0 ? 0 : 1;
}
