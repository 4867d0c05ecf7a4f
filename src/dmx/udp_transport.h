#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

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
    // limit), however often we send; three seconds without one is not a gap in them.
    static constexpr std::chrono::seconds kLateFailureQuiet{3};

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

// Looks up an IPv4 address for a host name: true and `out`, or false and `why`.
// May block for as long as the name servers take.
using HostResolver = std::function<bool(const std::string& host, in_addr& out, std::string& why)>;

// A non-blocking IPv4 UDP socket aimed at one host, shared by the network backends.
//
// Open runs on the caller's thread and waits at most kResolveTimeout; Send never
// blocks and may run on other threads, provided they learnt of the Open through a
// lock (the frame pacer's, or the output's own), as the backends arrange.
class UdpTransport {
public:
    // A name server that does not answer would otherwise hold the window for the
    // resolver's own retries, half a minute or more.
    static constexpr std::chrono::milliseconds kResolveTimeout{1000};

    // `label` starts every message, e.g. "Art-Net output". err must outlive this.
    // `resolve` and `resolve_timeout` are for tests; the default is getaddrinfo.
    UdpTransport(std::string host, std::uint16_t port, std::string label, std::ostream& err, HostResolver resolve = {},
                 std::chrono::milliseconds resolve_timeout = kResolveTimeout);
    // Already resolved: Open only creates the socket.
    UdpTransport(const sockaddr_in& destination, std::string label, std::ostream& err);
    ~UdpTransport();

    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    // Multicast leaves through the interface holding this address instead of the one
    // the routing table picks. Takes effect at the socket's creation; if the kernel
    // refuses it, Open fails rather than send elsewhere.
    void SetMulticastInterface(in_addr local) { multicast_interface_ = local; }
    // Also listen: bind to this local UDP port on every interface, sharing it with
    // other programs on the machine that ask to share it too (broadcasts reach every
    // one of them). Takes effect at the socket's creation. When the port cannot be
    // had, a required one fails the Open; otherwise Open says so once and sends from
    // a port of the kernel's choice. 0 lets the kernel choose (tests).
    void Listen(std::uint16_t local_port, bool required) {
        listen_port_ = local_port;
        listen_required_ = required;
    }

    // Resolves the host and creates the socket the first time; later calls just
    // return true. A host name is looked up on a thread of its own, waited for at most
    // the resolve timeout; a lookup that outlasts it goes on, and the next Open takes
    // its answer. On failure writes one line to err and returns false, so a later
    // Open tries again. Going away never waits for a lookup either.
    bool Open();
    // Never blocks. False only when the socket's buffer is full for now (the caller
    // tries again shortly); a datagram that is not open or that the kernel refuses (no
    // route, host down) counts as taken and is dropped: the next frame is the retry.
    bool Send(std::span<const std::uint8_t> datagram);
    // The same, to another address at the same port (a multicast group).
    bool SendTo(std::span<const std::uint8_t> datagram, in_addr address);
    // The same, to another address and port (the sender of a datagram heard).
    bool SendTo(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port);

    // Never blocks: the next datagram waiting, its size (cut to the buffer's) and
    // sender; nothing when none waits or the socket is not open. Takes in the late
    // failures first, so a poll(2) woken by them does not wake again at once.
    std::optional<std::size_t> Receive(std::span<std::uint8_t> buffer, sockaddr_in& from);
    // The destination at `address` and the transport's port is no longer sent to.
    void Forget(in_addr address);
    // For poll(2); -1 until open.
    int Fd() const { return fd_; }
    // The local port bound by Listen, 0 when not listening.
    std::uint16_t LocalPort() const { return local_port_; }

    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }

private:
    struct Lookup;
    bool Resolve(in_addr& out);
    bool Bind(int fd);
    // Takes in what ICMP said about datagrams that left; whether there was anything.
    bool ReadLateFailures();

    const std::string host_;
    const std::uint16_t port_;
    const std::string label_;
    std::ostream& err_;
    const HostResolver resolve_;
    const std::chrono::milliseconds resolve_timeout_;
    std::shared_ptr<Lookup> lookup_;  // a lookup still running after an Open gave up on it
    std::thread lookup_thread_;       // runs lookup_; joined once it has answered
    std::optional<in_addr> multicast_interface_;
    std::optional<std::uint16_t> listen_port_;
    bool listen_required_ = false;
    std::uint16_t local_port_ = 0;
    bool have_destination_ = false;
    sockaddr_in destination_{};
    int fd_ = -1;
    SendFailureReport failures_;  // Send's only
};

}  // namespace lumiroute
