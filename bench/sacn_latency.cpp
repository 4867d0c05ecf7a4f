// SPDX-License-Identifier: GPL-3.0-or-later
// Time from the start of an event (before its first DmxSetChannel) to the packet's
// arrival, by the kernel's receive timestamp, at a receiver on loopback. Events are
// spaced wider than the frame-rate limit, so every frame leaves inline from EndOfEvent
// and the figures show the send, not the deliberate pacing. "multicast" sends to the
// universe's group through 127.0.0.1 only, with the receiver joined there.
//
//   sacn_latency [EVENTS] [SPACING_MS] [unicast|multicast]   (defaults: 2000, 25 ms, unicast)

#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dmx/sacn_cid.h"
#include "dmx/sacn_dmx.h"
#include "stamped_receiver.h"

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int spacing_ms = argc > 2 ? std::atoi(argv[2]) : 25;
    const bool multicast = argc > 3 && std::string(argv[3]) == "multicast";
    if (events < 1 || spacing_ms < 0 || (argc > 3 && !multicast && std::string(argv[3]) != "unicast")) {
        std::fprintf(stderr, "usage: %s [EVENTS>=1] [SPACING_MS>=0] [unicast|multicast]\n", argv[0]);
        return 2;
    }
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);

    lumiroute::bench::StampedReceiver node(lumiroute::kSacnHeaderSize,
                                           multicast ? std::optional(lumiroute::SacnMulticastGroup(1)) : std::nullopt);
    if (!node.Ok()) return 1;
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(events));
    int lost = 0;
    {
        lumiroute::SacnOptions options;
        options.udp_port = node.Port();
        options.cid = lumiroute::RandomCid();
        options.multicast_interface = loopback;
        auto out = multicast ? std::make_unique<lumiroute::SacnDmx>(options)
                             : std::make_unique<lumiroute::SacnDmx>("127.0.0.1", options);
        if (out->DmxOpen(1) != 1) return 1;
        for (int i = 0; i < events; ++i) {
            const int level = 1 + i % 255;  // differs from the previous event's level
            const std::int64_t started = lumiroute::bench::NowNs();
            out->DmxSetChannel(1, level);
            out->EndOfEvent();
            if (const auto arrived = node.WaitFor(level))
                micros.push_back(static_cast<double>(*arrived - started) / 1e3);
            else
                ++lost;
            std::this_thread::sleep_for(std::chrono::milliseconds(spacing_ms));
        }
    }
    std::printf("sACN %s event -> arrival on loopback, %zu packets, %d lost, %d ms apart\n",
                multicast ? "multicast" : "unicast", micros.size(), lost, spacing_ms);
    return lumiroute::bench::PrintLatencies(micros, events) && lost == 0 ? 0 : 1;
}
