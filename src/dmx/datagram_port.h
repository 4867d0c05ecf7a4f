// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace lumiroute {

// Says once that sending fails and once that it works again, rather than once per
// frame: a node that is switched off would otherwise fill the terminal 44 times a
// second. A full socket buffer is no failure: it drains by itself, and the next frame
// or keep-alive is the retry. Only the destination that failed can show that sending
// works again, so an output that sends to several nodes, one of them gone, does not
// say so at every frame.
//
// A failure can also come back later, as ICMP about a datagram that left (a port where
// nothing listens, a host that does not answer on its link). The sends in between go
// out, so they prove nothing: it works again only once a send goes out after a quiet
// spell with no such answer.
class SendFailureReport {
public:
    using Clock = std::chrono::steady_clock;
    // The far host sends those answers at most about once a second (Linux's rate
    // limit), however often we send. A node absent from its link is answered by our own
    // kernel once its neighbour probes give up, three seconds after the send that
    // started them; the next probes start at the next send, up to a keep-alive later.
    // Five seconds without an answer is a gap in neither.
    static constexpr std::chrono::seconds kLateFailureQuiet{5};

    SendFailureReport(std::string label, std::ostream& err) : label_(std::move(label)), err_(err) {}
    // error is 0 after a send that went out, else its errno; `to` names the destination.
    void Note(int error, const std::string& to, Clock::time_point now = Clock::now());
    // A datagram sent to `to` failed after it left, with this errno.
    void NoteLate(int error, const std::string& to, Clock::time_point now = Clock::now());
    // Nothing more goes to `to` (a node that left): its failure is let go unsaid, so
    // that the next failure elsewhere is said.
    void Forget(const std::string& to);
    // Whether a Note of this error would say anything; spares building `to` for the
    // sends that go out as usual.
    bool WouldSay(int error) const;

private:
    void SayFailing(int error, const std::string& to);

    const std::string label_;
    std::ostream& err_;
    // A listening output sends from two threads (frames, and answers to polls).
    mutable std::mutex mutex_;
    bool failing_ = false;
    std::string failing_to_;
    std::optional<Clock::time_point> late_at_;  // the last late failure from failing_to_
};

// What a network output asks of the port it sends through.
struct DatagramPortSetup {
    // Where Send goes: an IPv4 address, or a host name looked up at Open.
    std::string host;
    // Its UDP port, and the port of every SendTo that names none.
    std::uint16_t port = 0;
    // Starts every message, e.g. "Art-Net output".
    std::string label;
    // Where messages go; nullptr means std::cerr. Must outlive the port.
    std::ostream* err = nullptr;
    // Multicast leaves through the interface holding this address instead of the one
    // the routing table picks; if that cannot be had, Open fails rather than send
    // elsewhere.
    std::optional<in_addr> multicast_interface;
    // Also listen on this local UDP port (0: one of the kernel's choice). When it
    // cannot be had, a required one fails the Open; otherwise Open says so once and
    // the port sends from one of the kernel's choice.
    std::optional<std::uint16_t> listen_port;
    bool listen_required = false;

    std::ostream& Err() const;
};

// The one way a network output reaches the network: a UDP port that sends datagrams
// without ever waiting, and hears what comes back. UdpTransport is the one the program
// uses; tests and fuzz targets hand the outputs a recording one, so that they run the
// outputs' own code with only the socket swapped.
//
// What every port does alike lives here rather than in each: a send that would block
// is told to the caller (it tries again later), and failures are said once until
// sending works again. A port says only how one datagram went.
//
// Open runs on the caller's thread; the sends and Receive may run on other threads,
// provided they learnt of the Open through a lock, as the outputs arrange.
class DatagramPort {
public:
    virtual ~DatagramPort() = default;
    DatagramPort(const DatagramPort&) = delete;
    DatagramPort& operator=(const DatagramPort&) = delete;

    // Makes the port ready the first time (for a socket: looks the host up, creates and
    // binds it); later calls just return true. On failure writes one line to the
    // setup's err and returns false, so a later Open tries again.
    virtual bool Open() = 0;

    // Never blocks. False only when the datagram cannot go for now (a full buffer: the
    // caller tries again shortly); a datagram that is not open or that the network
    // refuses (no route, host down) counts as taken and is dropped: the next frame is
    // the retry.
    bool Send(std::span<const std::uint8_t> datagram);
    // The same, to another address at the setup's port (a multicast group).
    bool SendTo(std::span<const std::uint8_t> datagram, in_addr address);
    // The same, to another address and port (the sender of a datagram heard).
    bool SendTo(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port);

    // Never blocks: the next datagram waiting, its size (cut to the buffer's) and
    // sender; nothing when none waits or the port is not open.
    virtual std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) = 0;
    // The destination at `address` and the setup's port is no longer sent to: its
    // failure goes unsaid.
    void Forget(in_addr address);
    // For poll(2): readable when Receive has something; -1 when there is nothing to wait on.
    virtual int Fd() const = 0;
    // The local port bound by listening, 0 when not listening.
    virtual std::uint16_t LocalPort() const = 0;

    std::uint16_t Port() const { return port_; }

protected:
    DatagramPort(std::uint16_t port, const std::string& label, std::ostream& err)
        : port_(port), failures_(label, err) {}

    // Hands one datagram to the network without waiting: 0 when it went, else its
    // errno (EAGAIN, EWOULDBLOCK or ENOBUFS: it cannot go for now). Only called while
    // open.
    virtual int Transmit(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port) = 0;
    virtual bool IsOpen() const = 0;
    // Where Send goes, as found at Open.
    virtual in_addr Destination() const = 0;
    // A datagram sent to `address`:`port` failed after it left.
    void NoteLate(int error, in_addr address, std::uint16_t port);

private:
    const std::uint16_t port_;
    SendFailureReport failures_;
};

// Makes the port each output sends through; unset in an output's options means a
// UdpTransport.
using DatagramPortFactory = std::function<std::unique_ptr<DatagramPort>(const DatagramPortSetup&)>;

// The text a port's messages name a destination by: "192.0.2.1:6454".
std::string DestinationText(in_addr address, std::uint16_t port);

}  // namespace lumiroute
