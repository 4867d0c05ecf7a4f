#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "dmx/artnet_packet.h"
#include "dmx/dmx_interface.h"
#include "dmx/paced_output.h"
#include "dmx/udp_transport.h"

namespace lumiroute {

inline constexpr std::uint16_t kArtNetUdpPort = 6454;

struct ArtNetOptions : NetworkOutputOptions {
    // Sequence number carried by the first packet (0 is taken as 1). Only tests
    // change it, to reach the 255 -> 1 wrap without sending 255 packets first.
    std::uint8_t first_sequence = 1;
    // Packets go here instead of to the UDP socket, and an open needs no network.
    std::function<void(std::span<const std::uint8_t>)> packet_out;
};

// Sends the output as ArtDmx packets over UDP to one node or broadcast address: a
// PacedOutput decides when, EncodeArtDmx what, and a UdpTransport carries it. Frames
// the pacer allows at once leave on the caller's thread with a non-blocking send;
// paced frames and keep-alives leave from the pacer's own thread.
// All DmxInterface calls are expected from one thread (the program's UI thread).
class ArtNetDmx : public DmxInterface {
public:
    explicit ArtNetDmx(const sockaddr_in& destination, ArtNetOptions options = {});
    // The host is resolved (IPv4) at the first successful open, not here, so a
    // program can start while the network is still coming up.
    explicit ArtNetDmx(std::string host, std::uint16_t udp_port = kArtNetUdpPort, ArtNetOptions options = {});
    ~ArtNetDmx() override;

    ArtNetDmx(const ArtNetDmx&) = delete;
    ArtNetDmx& operator=(const ArtNetDmx&) = delete;

    // Port 1..3 selects Art-Net port-address 0..2.
    int DmxOpen(int port) override;
    void DmxClose() override;
    void DmxSetChannel(int channel, int value) override;
    void EndOfEvent() override;
    void HoldNextFrame(DmxTime due, std::span<const std::uint8_t> levels) override {
        paced_.HoldNextFrame(due, levels);
    }

    // Sends what the pacer has due; only needed with ArtNetOptions::clock.
    void Poll() { paced_.Poll(); }

    const std::string& Host() const { return transport_.Host(); }
    std::uint16_t UdpPort() const { return transport_.Port(); }

private:
    Handoff SendFrame(const Universe& frame);

    UdpTransport transport_;
    const std::function<void(std::span<const std::uint8_t>)> packet_out_;
    // Written at open, read by SendFrame on either thread.
    std::atomic<std::uint16_t> port_address_{0};
    std::uint8_t sequence_;  // only SendFrame, which the pacer serialises
    PacedOutput paced_;      // last member: its thread stops before the rest goes
};

}  // namespace lumiroute
