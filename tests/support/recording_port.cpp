// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_port.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <utility>

namespace lumiroute::testing {

std::string RecordingNetwork::Datagram::To() const {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &to, text, sizeof text);
    return text;
}

RecordingNetwork::~RecordingNetwork() = default;

DatagramPortFactory RecordingNetwork::Ports() {
    return [this](const DatagramPortSetup& setup) { return std::make_unique<RecordingPort>(*this, setup); };
}

std::vector<RecordingNetwork::Datagram> RecordingNetwork::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<RecordingNetwork::Datagram> RecordingNetwork::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(sent_, {});
}

std::vector<DatagramPortSetup> RecordingNetwork::Setups() const {
    std::lock_guard lock(mutex_);
    return setups_;
}

void RecordingNetwork::FailNextSends(std::vector<int> errors) {
    std::lock_guard lock(mutex_);
    send_errors_.assign(errors.begin(), errors.end());
}

void RecordingNetwork::FailOpens(bool fail) {
    std::lock_guard lock(mutex_);
    fail_opens_ = fail;
}

void RecordingNetwork::Feed(std::vector<std::uint8_t> bytes, in_addr from, std::uint16_t port) {
    std::lock_guard lock(mutex_);
    for (RecordingPort* p : ports_)
        if (p->open_) p->heard_.push_back({bytes, from, port});
}

RecordingPort::RecordingPort(RecordingNetwork& network, const DatagramPortSetup& setup)
    : DatagramPort(setup.port, setup.label, setup.Err()), network_(network), setup_(setup) {
    inet_pton(AF_INET, setup.host.c_str(), &destination_);
    std::lock_guard lock(network_.mutex_);
    network_.setups_.push_back(setup);
    network_.ports_.push_back(this);
}

RecordingPort::~RecordingPort() {
    std::lock_guard lock(network_.mutex_);
    std::erase(network_.ports_, this);
}

bool RecordingPort::Open() {
    std::lock_guard lock(network_.mutex_);
    if (open_) return true;
    if (network_.fail_opens_) {
        setup_.Err() << setup_.label << ": cannot create UDP socket: refused by the test\n" << std::flush;
        return false;
    }
    open_ = true;
    return true;
}

bool RecordingPort::IsOpen() const {
    std::lock_guard lock(network_.mutex_);
    return open_;
}

std::uint16_t RecordingPort::LocalPort() const {
    // Listening on 0 gets one of the kernel's choice; any will do that is not 0.
    if (!setup_.listen_port) return 0;
    return *setup_.listen_port != 0 ? *setup_.listen_port : 49152;
}

int RecordingPort::Transmit(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port) {
    std::lock_guard lock(network_.mutex_);
    if (!network_.send_errors_.empty()) {
        const int error = network_.send_errors_.front();
        network_.send_errors_.pop_front();
        if (error != 0) return error;
    }
    network_.sent_.push_back({{datagram.begin(), datagram.end()}, address, port});
    return 0;
}

std::optional<std::size_t> RecordingPort::Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) {
    std::lock_guard lock(network_.mutex_);
    if (!open_ || heard_.empty()) return std::nullopt;
    const RecordingNetwork::Heard h = std::move(heard_.front());
    heard_.pop_front();
    from = sockaddr_in{};
    from.sin_family = AF_INET;
    from.sin_addr = h.from;
    from.sin_port = htons(h.port);
    const std::size_t n = std::min(h.bytes.size(), buffer.size());
    std::copy_n(h.bytes.begin(), n, buffer.begin());
    return n;
}

}  // namespace lumiroute::testing
