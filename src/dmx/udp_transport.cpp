#include "dmx/udp_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

namespace lumiroute {

namespace {

std::string AddressText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

UdpTransport::UdpTransport(std::string host, std::uint16_t port, std::string label, std::ostream& err)
    : host_(std::move(host)), port_(port), label_(std::move(label)), err_(err) {}

UdpTransport::UdpTransport(const sockaddr_in& destination, std::string label, std::ostream& err)
    : host_(AddressText(destination)),
      port_(ntohs(destination.sin_port)),
      label_(std::move(label)),
      err_(err),
      have_destination_(true),
      destination_(destination) {
    destination_.sin_family = AF_INET;
}

UdpTransport::~UdpTransport() {
    if (fd_ >= 0) close(fd_);
}

bool UdpTransport::Resolve(sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host_.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        const char* why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        err_ << label_ << ": cannot resolve host \"" << host_ << "\": " << why << std::endl;
        if (found) freeaddrinfo(found);
        return false;
    }
    std::memcpy(&out, found->ai_addr, sizeof out);
    out.sin_port = htons(port_);
    freeaddrinfo(found);
    return true;
}

bool UdpTransport::Open() {
    if (fd_ >= 0) return true;
    sockaddr_in destination = destination_;
    if (!have_destination_ && !Resolve(destination)) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err_ << label_ << ": cannot create UDP socket: " << std::strerror(errno) << std::endl;
        return false;
    }
    // Nodes are often reached through a subnet broadcast address; without this the
    // kernel refuses those with EACCES.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    destination_ = destination;
    have_destination_ = true;
    fd_ = fd;
    return true;
}

void UdpTransport::Send(std::span<const std::uint8_t> datagram) const {
    if (fd_ < 0) return;
    sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
           reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
}

}  // namespace lumiroute
