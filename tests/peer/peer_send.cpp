// Sends a short, known stream from one network output to 127.0.0.1 (or, for sACN
// multicast, to the universe's group through the loopback interface only), for a
// packet dissector to check: opens port 2, sends EVENTS changes 30 ms apart, waits
// for one keep-alive, closes. sACN multicast also lists universe 2 for discovery (to
// 239.255.250.214 at the same port) with its first frame.
// Usage: peer_send artnet|sacn|sacn-multicast UDP_PORT EVENTS

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "dmx/artnet_dmx.h"
#include "dmx/dmx_interface.h"
#include "dmx/sacn_dmx.h"

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    const int port = argc == 4 ? std::atoi(argv[2]) : 0;
    const int events = argc == 4 ? std::atoi(argv[3]) : 0;
    if ((mode != "artnet" && mode != "sacn" && mode != "sacn-multicast") || port < 1 || port > 65535 || events < 1 ||
        events > 1000) {
        std::fprintf(stderr, "usage: %s artnet|sacn|sacn-multicast UDP_PORT EVENTS\n", argv[0]);
        return 2;
    }
    const auto udp_port = static_cast<std::uint16_t>(port);
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);

    std::unique_ptr<lumiroute::DmxInterface> out;
    if (mode == "artnet") {
        out = std::make_unique<lumiroute::ArtNetDmx>("127.0.0.1", udp_port);
    } else {
        lumiroute::SacnOptions options;
        options.udp_port = udp_port;
        options.cid = lumiroute::SacnCid{0x5a, 0x1e, 0x0b, 0x8c, 0x77, 0x2d, 0x4e, 0x01,
                                         0x9a, 0x33, 0x10, 0x42, 0x6c, 0x0f, 0xee, 0x15};
        options.multicast_interface = loopback;  // multicast never leaves through a network card
        if (mode == "sacn")
            out = std::make_unique<lumiroute::SacnDmx>("127.0.0.1", options);
        else
            out = std::make_unique<lumiroute::SacnDmx>(options);
    }
    if (out->DmxOpen(2) != 1) return 1;
    for (int i = 0; i < events; ++i) {
        out->DmxSetChannel(1, 1 + i % 255);
        out->DmxSetChannel(480, 255);
        out->EndOfEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // one keep-alive
    out->DmxClose();
    return 0;
}
