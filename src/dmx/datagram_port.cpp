// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/datagram_port.h"

#include <arpa/inet.h>

#include <cerrno>
#include <iostream>
#include <utility>

#include "base/ipv4.h"
#include "base/message_text.h"

namespace lumiroute {

namespace {

// Writes one whole line at once, so lines from the sending thread and the caller's
// do not interleave mid-line on a shared stream.
void Say(std::ostream& err, const std::string& line) { err << line + "\n" << std::flush; }

bool CannotGoForNow(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS; }

}  // namespace

std::string DestinationText(in_addr address, std::uint16_t port) {
    return Ipv4Text(address) + ":" + std::to_string(port);
}

std::ostream& DatagramPortSetup::Err() const { return err ? *err : std::cerr; }

bool SendFailureReport::WouldSay(int error) const {
    if (CannotGoForNow(error)) return false;
    std::lock_guard lock(mutex_);
    return (error != 0) != failing_;
}

void SendFailureReport::SayFailing(int error, const std::string& to) {
    failing_ = true;
    failing_to_ = to;
    Say(err_, label_ + ": cannot send to " + to + ": " + ErrorText(error) + " (said once until it works)");
}

void SendFailureReport::Note(int error, const std::string& to, Clock::time_point now) {
    if (!WouldSay(error)) return;
    std::lock_guard lock(mutex_);
    if ((error != 0) == failing_) return;  // another thread said it meanwhile
    if (error != 0) {
        late_at_.reset();
        SayFailing(error, to);
        return;
    }
    if (to != failing_to_) return;
    if (late_at_ && now - *late_at_ < kLateFailureQuiet) return;
    failing_ = false;
    late_at_.reset();
    Say(err_, label_ + ": sending to " + to + " works again");
}

void SendFailureReport::NoteLate(int error, const std::string& to, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!failing_) {
        late_at_ = now;
        SayFailing(error, to);
    } else if (to == failing_to_) {
        late_at_ = now;
    }
}

void SendFailureReport::Forget(const std::string& to) {
    std::lock_guard lock(mutex_);
    if (!failing_ || to != failing_to_) return;
    failing_ = false;
    late_at_.reset();
}

bool DatagramPort::Send(std::span<const std::uint8_t> datagram) {
    if (!IsOpen()) return true;
    return SendTo(datagram, Destination(), port_);
}

bool DatagramPort::SendTo(std::span<const std::uint8_t> datagram, in_addr address) {
    return SendTo(datagram, address, port_);
}

bool DatagramPort::SendTo(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port) {
    if (!IsOpen()) return true;
    const int error = Transmit(datagram, address, port);
    if (CannotGoForNow(error)) return false;
    if (failures_.WouldSay(error)) failures_.Note(error, DestinationText(address, port));
    return true;
}

void DatagramPort::Forget(in_addr address) { failures_.Forget(DestinationText(address, port_)); }

void DatagramPort::NoteLate(int error, in_addr address, std::uint16_t port) {
    failures_.NoteLate(error, DestinationText(address, port));
}

}  // namespace lumiroute
