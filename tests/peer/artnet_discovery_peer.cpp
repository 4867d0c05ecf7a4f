// SPDX-License-Identifier: GPL-3.0-or-later
// The Art-Net output as the program makes it from its setting (LUMIROUTE_DMX), for
// tests/peer/artnet_discovery.sh: opens PORT, sends one event with the given channels
// at once (before any node is known), then runs for SECONDS and prints each change of
// the nodes that take the port's universe, stamped with the wall clock so that the
// lines line up with a packet capture:
//   <unix time in µs> subscribers <ip> ...      (nothing after "subscribers": none)
// Usage: artnet_discovery_peer PORT SECONDS CH=V...

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "dmx/dmx_library.h"

int main(int argc, char** argv) {
    const int port = argc >= 3 ? std::atoi(argv[1]) : 0;
    const int seconds = argc >= 3 ? std::atoi(argv[2]) : 0;
    if (port < 1 || port > 3 || seconds < 1 || seconds > 120) {
        std::fprintf(stderr, "usage: %s PORT SECONDS CH=V...\n", argv[0]);
        return 2;
    }
    lumiroute::Settings settings = lumiroute::Settings::Read(lumiroute::SettingsFilePath());
    auto dmx = lumiroute::CreateDmxInterfaceFromEnvironment(settings);
    auto* artnet = dynamic_cast<lumiroute::ArtNetDmx*>(dmx.get());
    if (!artnet || !artnet->Discovering()) {
        std::fprintf(stderr, "LUMIROUTE_DMX is not an Art-Net discovery setting\n");
        return 2;
    }
    if (dmx->DmxOpen(port) != 1) return 1;
    for (int i = 3; i < argc; ++i) {
        int channel = 0, value = 0;
        if (std::sscanf(argv[i], "%d=%d", &channel, &value) != 2) return 2;
        dmx->DmxSetChannel(channel, value);
    }
    dmx->EndOfEvent();

    std::string shown = "?";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::string now = "subscribers";
        for (const in_addr a : artnet->Subscribers()) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &a, text, sizeof text);
            now += std::string(" ") + text;
        }
        if (now != shown) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            std::printf("%lld.%06lld %s\n", static_cast<long long>(us / 1000000), static_cast<long long>(us % 1000000),
                        now.c_str());
            std::fflush(stdout);
            shown = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    dmx->DmxClose();
    return 0;
}
