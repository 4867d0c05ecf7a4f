#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "dmx/artnet_packet.h"
#include "dmx/dmx_interface.h"
#include "dmx/frame_pacer.h"
#include "dmx/udp_transport.h"

namespace lumiroute {

inline constexpr std::uint16_t kArtNetUdpPort = 6454;

struct ArtNetOptions {
    // Sequence number carried by the first packet (0 is taken as 1). Only tests
    // change it, to reach the 255 -> 1 wrap without sending 255 packets first.
    std::uint8_t first_sequence = 1;
    // Where a failed open explains itself; nullptr means std::cerr. Must outlive
    // the ArtNetDmx.
    std::ostream* err = nullptr;
    // Packets go here instead of to the UDP socket, and an open needs no network.
    std::function<void(std::span<const std::uint8_t>)> packet_out;
    // Time comes from here instead of the steady clock, and no pacing thread runs:
    // whoever passes a clock drives the output through Poll(). Must outlive the
    // ArtNetDmx.
    const PacerClock* clock = nullptr;
};

// Sends the output as ArtDmx packets over UDP to one node or broadcast address: a
// FramePacer decides when, EncodeArtDmx what, and a UdpTransport carries it. Frames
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

    // Sends what the pacer has due; only needed with ArtNetOptions::clock.
    void Poll() { pacer_.Poll(); }

    const std::string& Host() const { return transport_.Host(); }
    std::uint16_t UdpPort() const { return transport_.Port(); }

private:
    Handoff SendFrame(const Universe& frame);

    UdpTransport transport_;
    const std::function<void(std::span<const std::uint8_t>)> packet_out_;
    SteadyPacerClock steady_clock_;
    const PacerClock& clock_;
    // Written at open, read by SendFrame on either thread.
    std::atomic<std::uint16_t> port_address_{0};
    std::uint8_t sequence_;  // only SendFrame, which the pacer serialises
    FramePacer pacer_;
    std::optional<PacerThread> thread_;  // last member: stops before the rest goes
};

}  // namespace lumiroute
