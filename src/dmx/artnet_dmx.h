#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

#include "dmx/artnet_packet.h"
#include "dmx/dmx_interface.h"

namespace lumiroute {

inline constexpr std::uint16_t kArtNetUdpPort = 6454;

struct ArtNetOptions {
    // Sequence number carried by the first packet (0 is taken as 1). Only tests
    // change it, to reach the 255 -> 1 wrap without sending 255 packets first.
    std::uint8_t first_sequence = 1;
    // Where a failed open explains itself; nullptr means std::cerr. Must outlive
    // the ArtNetDmx.
    std::ostream* err = nullptr;
};

// Sends the output as ArtDmx packets over UDP to one node or broadcast address.
//
// The caller's thread only edits a private copy of the universe; EndOfEvent hands a
// snapshot to a sender thread, so what goes on the wire is always a whole frame as it
// stood at the end of an event, and the caller never waits on the network.
// All DmxInterface calls are expected from one thread (the program's UI thread).
class ArtNetDmx : public DmxInterface {
public:
    // 44 frames a second: a full 512-slot DMX line cannot refresh faster, so nodes
    // gain nothing from more.
    static constexpr std::chrono::microseconds kMinFrameInterval{22727};
    // Nodes drop to their own fallback when a universe falls silent, so an idle
    // open output repeats its last frame.
    static constexpr std::chrono::milliseconds kKeepAliveInterval{1000};

    explicit ArtNetDmx(const sockaddr_in& destination, ArtNetOptions options = {});
    // The host is resolved (IPv4) at the first successful open, not here, so a
    // program can start while the network is still coming up.
    explicit ArtNetDmx(std::string host, std::uint16_t udp_port = kArtNetUdpPort,
                       ArtNetOptions options = {});
    ~ArtNetDmx() override;

    ArtNetDmx(const ArtNetDmx&) = delete;
    ArtNetDmx& operator=(const ArtNetDmx&) = delete;

    // Port 1..3 selects Art-Net port-address 0..2.
    int DmxOpen(int port) override;
    void DmxClose() override;
    void DmxSetChannel(int channel, int value) override;
    void EndOfEvent() override;

    const std::string& Host() const { return host_; }
    std::uint16_t UdpPort() const { return udp_port_; }

private:
    using Clock = std::chrono::steady_clock;

    void SendLoop();
    bool Resolve(sockaddr_in& out);

    const std::string host_;
    const std::uint16_t udp_port_;
    std::ostream& err_;

    // Caller thread only.
    Universe working_{};
    Universe handed_{};  // last snapshot given to the sender
    bool resend_ = false;  // an open: the event that opened sends its frame, changed or not

    std::mutex mutex_;
    std::condition_variable cv_;
    // Guarded by mutex_.
    Universe frame_{};  // what the next packet or keep-alive carries
    bool pending_ = false;
    bool open_ = false;
    bool sending_ = false;
    bool stop_ = false;
    int fd_ = -1;
    bool have_destination_ = false;
    sockaddr_in destination_{};
    std::uint16_t port_address_ = 0;
    std::uint8_t sequence_ = 1;
    Clock::time_point last_send_{};
    Clock::time_point opened_at_{};

    std::thread sender_;  // last member: starts after everything it reads exists
};

}  // namespace lumiroute
