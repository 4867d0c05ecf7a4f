// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Doubles for the network outputs' tests: a pacer clock moved by hand, and a node
// stand-in that listens on 127.0.0.1 (or joins a multicast group there). The port that
// stands in for an output's socket is in recording_port.h, the OLA daemon's stand-in in
// fake_ola_daemon.h.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dmx/frame_pacer.h"
#include "dmx/universe.h"

namespace lumiroute::testing {

// A frame as a node received it, whatever the protocol: the universe it was addressed
// to and all its slots.
struct ReceivedFrame {
    int universe = 0;
    Universe levels{};
};

class ManualPacerClock : public PacerClock {
public:
    time_point Now() const override { return now_; }
    void Set(time_point t) { now_ = t; }
    void Advance(std::chrono::steady_clock::duration d) { now_ += d; }

private:
    time_point now_{};
};

// The threads this process runs now, as the kernel counts them: an output that has gone
// must leave none of its own behind.
inline int RunningThreads() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

class UdpReceiver {
public:
    using Packet = std::vector<std::uint8_t>;

    // On a port the kernel picks; with a group, also a member of it on loopback.
    explicit UdpReceiver(std::optional<in_addr> group = std::nullopt) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(group ? INADDR_ANY : INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof address_;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &len);
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (group) {
            ip_mreq join{};
            join.imr_multiaddr = *group;
            join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
            joined_ = setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        }
    }
    ~UdpReceiver() { close(fd_); }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    const sockaddr_in& Address() const { return address_; }
    std::uint16_t Port() const { return ntohs(address_.sin_port); }
    bool Joined() const { return joined_; }

    std::optional<Packet> Receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        Packet buffer(2048);
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
    bool joined_ = false;
};

}  // namespace lumiroute::testing
