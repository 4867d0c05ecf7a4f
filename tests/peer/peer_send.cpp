// SPDX-License-Identifier: GPL-3.0-or-later
// Sends a short, known stream from one network output to 127.0.0.1 (or, for sACN
// multicast, to the universe's group through the loopback interface only), for a
// packet dissector to check: opens port 2, sends EVENTS changes 30 ms apart, waits
// for one keep-alive, closes. sACN multicast also lists universe 2 for discovery (to
// 239.255.250.214 at the same port) with its first frame.
// Usage: peer_send artnet|sacn|sacn-multicast UDP_PORT EVENTS
//
// Art-Net discovery, on one interface of a namespace made for the purpose: opens port 2
// polling on IFACE, then plays a console and a node from NODE_IP (an address on that
// interface's subnet, so the node counts as on it): polls the output twice (its replies),
// answers as a node that outputs port-address 1 (a frame to it), and stays for the
// next poll round.
// Usage: peer_send artnet-discovery IFACE NODE_IP

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "dmx/artnet_dmx.h"
#include "dmx/artnet_packet.h"
#include "dmx/dmx_interface.h"
#include "dmx/sacn_dmx.h"

namespace {

int SendArtNetDiscovery(const char* interface, const char* node_ip) {
    using namespace std::chrono_literals;
    lumiroute::ArtNetDmx out(lumiroute::ArtNetDiscovery{interface});
    if (out.DmxOpen(2) != 1) return 1;
    out.DmxSetChannel(1, 7);
    out.EndOfEvent();

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in output{};
    output.sin_family = AF_INET;
    if (inet_pton(AF_INET, node_ip, &output.sin_addr) != 1) return 2;
    sockaddr_in self = output;  // a port of its own, on that address
    if (bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) return 1;
    output.sin_port = htons(lumiroute::kArtNetUdpPort);
    const auto send = [&](std::span<const std::uint8_t> p) {
        sendto(fd, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&output), sizeof output);
    };
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 2; ++i) {
        send(lumiroute::EncodeArtPoll());
        std::this_thread::sleep_for(100ms);
    }
    // A node: the controller's reply made over into a node's with one output port.
    lumiroute::ArtControllerPort as_node;
    as_node.ip = output.sin_addr;
    lumiroute::ArtPollReplyPacket node = lumiroute::EncodeArtPollReply(as_node);
    node[174] = 0x80;  // PortTypes: DMX-512 output from the network
    node[178] = 0x00;
    node[190] = 0x01;  // SwOut: port-address 1
    node[200] = 0x00;  // StNode
    send(node);
    std::this_thread::sleep_for(300ms);
    out.DmxSetChannel(1, 8);
    out.EndOfEvent();
    std::this_thread::sleep_for(3000ms);  // the next poll round
    close(fd);
    out.DmxClose();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "artnet-discovery") return SendArtNetDiscovery(argv[2], argv[3]);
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
