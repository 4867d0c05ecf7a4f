// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the network outputs' UDP socket. The outputs take it through their
// DatagramPortFactory and run their own code unchanged: what they send is recorded with
// its destination instead of leaving, a send can be made to find the buffer full or
// fail as a socket's would, and datagrams fed in are what the output hears. Nothing is
// looked up, sent or listened for: an Open only marks the port open.

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dmx/datagram_port.h"

namespace lumiroute::testing {

class RecordingPort;

class RecordingNetwork {
public:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        in_addr to{};
        std::uint16_t port = 0;

        std::string To() const;  // "192.0.2.1", without the port
    };

    RecordingNetwork() = default;
    ~RecordingNetwork();
    RecordingNetwork(const RecordingNetwork&) = delete;
    RecordingNetwork& operator=(const RecordingNetwork&) = delete;

    // Give this to an output's options; every port it makes records here. The network
    // must outlive the outputs.
    DatagramPortFactory Ports();

    // What went out so far, in order.
    std::vector<Datagram> Sent() const;
    // The same, and forgets it.
    std::vector<Datagram> Take();
    // How each port was asked for, in order.
    std::vector<DatagramPortSetup> Setups() const;

    // The next sends each give this errno instead of going out (EAGAIN: the buffer is
    // full; ENETUNREACH...: a failure), one per send, in order; afterwards they go.
    void FailNextSends(std::vector<int> errors);
    // Opens fail (the port says why on the setup's err) while this is set.
    void FailOpens(bool fail);
    // A datagram that arrives at every open port, from `from`:`port`. One that no
    // port is open for is lost, as it would be.
    void Feed(std::vector<std::uint8_t> bytes, in_addr from, std::uint16_t port);

private:
    friend class RecordingPort;
    struct Heard {
        std::vector<std::uint8_t> bytes;
        in_addr from{};
        std::uint16_t port = 0;
    };

    mutable std::mutex mutex_;
    std::vector<Datagram> sent_;
    std::vector<DatagramPortSetup> setups_;
    std::deque<int> send_errors_;
    bool fail_opens_ = false;
    std::vector<RecordingPort*> ports_;
};

class RecordingPort : public DatagramPort {
public:
    RecordingPort(RecordingNetwork& network, const DatagramPortSetup& setup);
    ~RecordingPort() override;

    bool Open() override;
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) override;
    int Fd() const override { return -1; }
    std::uint16_t LocalPort() const override;

protected:
    int Transmit(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port) override;
    bool IsOpen() const override;
    in_addr Destination() const override { return destination_; }

private:
    friend class RecordingNetwork;
    RecordingNetwork& network_;
    const DatagramPortSetup setup_;
    in_addr destination_{};  // the host when it is an address; a name stays 0.0.0.0
    bool open_ = false;      // under the network's lock
    std::deque<RecordingNetwork::Heard> heard_;
};

}  // namespace lumiroute::testing
