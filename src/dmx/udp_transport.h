// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "dmx/datagram_port.h"

namespace lumiroute {

// Looks up an IPv4 address for a host name: true and `out`, or false and `why`.
// May block for as long as the name servers take.
using HostResolver = std::function<bool(const std::string& host, in_addr& out, std::string& why)>;

// The network outputs' port onto the network: a non-blocking IPv4 UDP socket aimed
// at one host.
//
// Open runs on the caller's thread and waits at most kResolveTimeout; the sends never
// block.
class UdpTransport : public DatagramPort {
public:
    // A name server that does not answer would otherwise hold the window for the
    // resolver's own retries, half a minute or more.
    static constexpr std::chrono::milliseconds kResolveTimeout{1000};

    // `resolve` and `resolve_timeout` are for tests; the default is getaddrinfo.
    explicit UdpTransport(DatagramPortSetup setup, HostResolver resolve = {},
                          std::chrono::milliseconds resolve_timeout = kResolveTimeout);
    // `label` starts every message, e.g. "Art-Net output". err must outlive this.
    UdpTransport(std::string host, std::uint16_t port, std::string label, std::ostream& err, HostResolver resolve = {},
                 std::chrono::milliseconds resolve_timeout = kResolveTimeout);
    ~UdpTransport() override;

    // A host name is looked up on a thread of its own, waited for at most the resolve
    // timeout; a lookup that outlasts it goes on, and the next Open takes its answer.
    // Going away never waits for a lookup either.
    bool Open() override;
    // Takes in the late failures first, so a poll(2) woken by them does not wake again
    // at once.
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) override;
    // -1 until open.
    int Fd() const override { return fd_; }
    std::uint16_t LocalPort() const override { return local_port_; }

    const std::string& Host() const { return setup_.host; }

protected:
    int Transmit(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port) override;
    bool IsOpen() const override { return fd_ >= 0; }
    in_addr Destination() const override { return destination_; }

private:
    struct Lookup;
    bool Resolve(in_addr& out);
    bool Bind(int fd);
    // Takes in what ICMP said about datagrams that left; whether there was anything.
    bool ReadLateFailures();

    const DatagramPortSetup setup_;
    const std::string label_;
    std::ostream& err_;
    const HostResolver resolve_;
    const std::chrono::milliseconds resolve_timeout_;
    std::shared_ptr<Lookup> lookup_;  // a lookup still running after an Open gave up on it
    std::thread lookup_thread_;       // runs lookup_; joined once it has answered
    std::uint16_t local_port_ = 0;
    in_addr destination_{};
    int fd_ = -1;
};

// The factory the outputs use unless told otherwise.
std::unique_ptr<DatagramPort> MakeUdpTransport(const DatagramPortSetup& setup);

}  // namespace lumiroute
