// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/ipv4_interfaces.h"
#include "dmx/artnet_nodes.h"
#include "dmx/artnet_packet.h"
#include "dmx/artnet_poll_answers.h"
#include "dmx/datagram_port.h"
#include "dmx/dmx_interface.h"
#include "dmx/paced_output.h"

namespace lumiroute {

inline constexpr std::uint16_t kArtNetUdpPort = 6454;

struct ArtNetOptions : NetworkOutputOptions {
    // Sequence number carried by the first packet (0 is taken as 1). Only tests
    // change it, to reach the 255 -> 1 wrap without sending 255 packets first.
    std::uint8_t first_sequence = 1;
    // Makes the port the output sends through and listens on; unset means a UDP
    // socket. Tests pass a recording one.
    DatagramPortFactory ports;
    // Makes the descriptor that wakes the listening thread; unset means eventfd(2).
    // Tests pass one that fails.
    std::function<int()> make_wake_fd;
    // The UDP port the output sends from and listens on; 0 lets the kernel choose
    // (tests, so that they hear only their own polls).
    std::uint16_t local_port = kArtNetUdpPort;
    // The interfaces as they are now; unset means every one that can broadcast.
    InterfaceLister interfaces;
};

// Discovery instead of a fixed node: the output polls, keeps a table of the nodes
// that answer, and sends each frame to the nodes that output its port-address.
struct ArtNetDiscovery {
    std::string interface;  // empty: every IPv4 interface with a broadcast address
};

// Sends the output as ArtDmx packets over UDP, to one node or broadcast address or,
// with discovery, to each node that asked for the universe: a PacedOutput decides
// when, EncodeArtDmx what, and a DatagramPort carries it. Frames the pacer allows at
// once leave on the caller's thread with a non-blocking send; paced frames and
// keep-alives leave from the pacer's own thread.
//
// In every mode the output is an Art-Net controller: it listens on UDP 6454 and
// answers ArtPoll with an ArtPollReply for its open port, within the budget of
// ArtPollAnswerBudget, to the poll's source address at the port it sends to (6454
// unless a fixed node names another). Listening, polling and
// ageing the node table run on a thread of the output's own (or in Poll(), when a
// test drives the clock), so no caller ever waits on the network. That thread waits
// on the port and a wake-up descriptor, never longer than a second; without the
// descriptor it is not started: the open fails in discovery, which needs it, and a
// fixed node's output goes on without answering polls.
// All DmxInterface calls are expected from one thread (the program's UI thread).
class ArtNetDmx : public DmxInterface {
public:
    explicit ArtNetDmx(const sockaddr_in& destination, ArtNetOptions options = {});
    // The host is resolved (IPv4) at the first successful open, not here, so a
    // program can start while the network is still coming up.
    explicit ArtNetDmx(std::string host, std::uint16_t udp_port = kArtNetUdpPort, ArtNetOptions options = {});
    // Opens while an interface to poll on is up, whether or not a node answers.
    explicit ArtNetDmx(ArtNetDiscovery discovery, ArtNetOptions options = {});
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

    // Sends what is due and takes in what the port heard; only needed with
    // ArtNetOptions::clock.
    void Poll();

    bool Discovering() const { return discovering_; }
    const std::string& Interface() const { return interface_; }
    const std::string& Host() const { return host_; }
    std::uint16_t UdpPort() const { return port_->Port(); }
    std::uint16_t LocalPort() const { return port_->LocalPort(); }
    // Whether the listening thread runs.
    bool Listening() const { return service_.joinable(); }
    // Who the open port's frames go to now (discovery).
    std::vector<in_addr> Subscribers() const;

private:
    ArtNetDmx(std::string host, std::uint16_t udp_port, std::optional<ArtNetDiscovery> discovery,
              ArtNetOptions options);
    Handoff SendFrame(const Universe& frame);
    // A datagram as it arrived from `from`.
    void Hear(std::span<const std::uint8_t> datagram, in_addr from);
    std::vector<Ipv4Interface> ListInterfaces() const;
    // Takes in what the socket holds and sends a poll when one is due; returns when
    // the next poll is due.
    PacerClock::time_point Service();
    void Answer(in_addr from);
    // Starts the listening thread unless it runs; whether it runs.
    bool StartService();
    void RunService();
    void StopService();

    const bool discovering_;
    const std::string interface_;
    const std::string host_;
    std::ostream& err_;
    const std::unique_ptr<DatagramPort> port_;
    const std::function<int()> make_wake_fd_;
    const InterfaceLister list_interfaces_;
    SteadyPacerClock steady_clock_;
    const PacerClock& clock_;
    const bool own_thread_;
    // Written at open, read by SendFrame and the listener on either thread.
    std::atomic<std::uint16_t> port_address_{0};

    // Shared by the caller, the pacer's sink and the listener. The sink takes it with
    // the pacer's lock held, so nothing holding it may call into the pacer.
    mutable std::mutex mutex_;
    bool open_ = false;
    bool sent_ = false;                   // a frame went out since the open
    std::optional<Universe> last_frame_;  // what a node that joins gets at once
    std::uint8_t sequence_;
    unsigned replies_ = 0;
    ArtPollAnswerBudget answers_;
    std::vector<Ipv4Interface> interfaces_;  // as of the open or the last poll
    ArtNetNodeTable nodes_;

    int wake_fd_ = -1;  // eventfd that ends the listener's wait
    std::atomic<bool> stop_{false};
    std::thread service_;  // joined in the destructor, before any member goes
    PacedOutput paced_;    // last member: its thread stops before the rest goes
};

}  // namespace lumiroute
