// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "dmx/datagram_port.h"
#include "dmx/dmx_interface.h"
#include "dmx/paced_output.h"
#include "dmx/sacn_packet.h"

namespace lumiroute {

inline constexpr std::uint16_t kSacnUdpPort = 5568;
// How often a multicast source lists its universes for discovery.
inline constexpr std::chrono::seconds kSacnDiscoveryInterval{10};

struct SacnOptions : NetworkOutputOptions {
    // Sequence number of each universe's first packet. Only tests change it, to reach
    // the 255 -> 0 wrap without sending 255 packets first.
    std::uint8_t first_sequence = 0;
    // Makes the port the output sends through; unset means a UDP socket. Tests pass
    // a recording one.
    DatagramPortFactory ports;
    // The CID to send; without one the installation's is read (or made) from
    // cid_file at the first open.
    std::optional<SacnCid> cid;
    // Empty means SacnCidPath().
    std::filesystem::path cid_file;
    // Receivers listen on 5568; tests aim at a port of their own.
    std::uint16_t udp_port = kSacnUdpPort;
    // Multicast leaves through the interface with this address rather than the one
    // the routing table picks (tests keep it on 127.0.0.1).
    std::optional<in_addr> multicast_interface;
};

// Sends the output as E1.31 (sACN) data packets over UDP, multicast to the group of
// the universe or unicast to one receiver: a PacedOutput decides when, EncodeSacnData
// what, and a DatagramPort carries it. Frames the pacer allows at once leave on the
// caller's thread with a non-blocking send; paced frames and keep-alives leave from
// the pacer's own thread.
//
// Multicast also announces the open universe for discovery: with the first frame after
// an open or a change of universe, and then every kSacnDiscoveryInterval. The
// announcement rides on the frames the pacer lets out, so it needs no timer of its own
// and never blocks either; while open, frames (keep-alives at least) come often enough
// that it is never more than a keep-alive late. Unicast has no one to announce to.
//
// All DmxInterface calls are expected from one thread (the program's UI thread).
class SacnDmx : public DmxInterface {
public:
    // Multicast: each universe to 239.255.<high>.<low>.
    explicit SacnDmx(const SacnOptions& options = {});
    // Unicast to one receiver, resolved (IPv4) at the first successful open.
    explicit SacnDmx(std::string host, const SacnOptions& options = {});
    // Closes first, so receivers hear that the stream ends.
    ~SacnDmx() override;

    SacnDmx(const SacnDmx&) = delete;
    SacnDmx& operator=(const SacnDmx&) = delete;

    // Port 1..3 drives universe 1..3.
    int DmxOpen(int port) override;
    // Sends the last frame three times marked as the stream's end, so receivers let
    // go of the universe at once instead of after their timeout.
    void DmxClose() override;
    void DmxSetChannel(int channel, int value) override;
    void EndOfEvent() override;
    void HoldNextFrame(DmxTime due, std::span<const std::uint8_t> levels) override {
        paced_.HoldNextFrame(due, levels);
    }

    // Sends what the pacer has due; only needed with SacnOptions::clock.
    void Poll() { paced_.Poll(); }

    bool Multicast() const { return host_.empty(); }
    const std::string& Host() const { return host_; }  // empty for multicast
    std::uint16_t UdpPort() const { return port_->Port(); }

private:
    SacnDmx(std::string host, const SacnOptions& options, bool unicast);
    Handoff SendFrame(const Universe& frame, std::uint8_t options);
    void AnnounceIfDue(std::uint16_t universe);
    bool Send(std::span<const std::uint8_t> packet, in_addr multicast_group);

    const std::string host_;
    std::ostream& err_;
    const std::unique_ptr<DatagramPort> port_;
    const std::filesystem::path cid_file_;
    std::optional<SacnCid> cid_;  // set at the first open, before the pacer can send
    bool open_ = false;           // caller's thread only
    // Written at open, read by SendFrame on either thread.
    std::atomic<std::uint16_t> universe_{1};
    // One per universe, since receivers order packets per universe: switching ports
    // back and forth must not look like a jump backwards. Only SendFrame, which the
    // pacer serialises, and DmxClose once the pacer is closed touch them.
    std::array<std::uint8_t, 3> sequence_;
    // Discovery: touched only where the sequence numbers are.
    SteadyPacerClock steady_clock_;
    const PacerClock& clock_;
    std::uint16_t announced_ = 0;  // 0: nothing announced since the open
    PacerClock::time_point announce_due_{};
    PacedOutput paced_;  // last member: its thread stops before the rest goes
};

}  // namespace lumiroute
