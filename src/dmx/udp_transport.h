#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

namespace lumiroute {

// A non-blocking IPv4 UDP socket aimed at one host, shared by the network backends.
//
// Open runs on the caller's thread and may be slow (name lookup); Send never blocks
// and may run on another thread, provided that thread learnt of the Open through a
// lock (the frame pacer's), as the backends arrange.
class UdpTransport {
public:
    // `label` starts every message, e.g. "Art-Net output". err must outlive this.
    UdpTransport(std::string host, std::uint16_t port, std::string label, std::ostream& err);
    // Already resolved: Open only creates the socket.
    UdpTransport(const sockaddr_in& destination, std::string label, std::ostream& err);
    ~UdpTransport();

    UdpTransport(const UdpTransport&) = delete;
    UdpTransport& operator=(const UdpTransport&) = delete;

    // Resolves the host and creates the socket the first time; later calls just
    // return true. On failure writes one line to err and returns false, so a later
    // Open tries again.
    bool Open();
    // Dropped when not open or when the kernel refuses (no route, full buffer): the
    // next frame or keep-alive is the retry.
    void Send(std::span<const std::uint8_t> datagram) const;

    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }

private:
    bool Resolve(sockaddr_in& out);

    const std::string host_;
    const std::uint16_t port_;
    const std::string label_;
    std::ostream& err_;
    bool have_destination_ = false;
    sockaddr_in destination_{};
    int fd_ = -1;
};

}  // namespace lumiroute
