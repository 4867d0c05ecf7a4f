#include "dmx/artnet_dmx.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace lumiroute {

namespace {

std::uint8_t ValidSequence(std::uint8_t s) { return s == 0 ? 1 : s; }

sockaddr_in Ipv4(sockaddr_in a) {
    a.sin_family = AF_INET;
    return a;
}

std::string AddressText(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

ArtNetDmx::ArtNetDmx(const sockaddr_in& destination, ArtNetOptions options)
    : host_(AddressText(destination)),
      udp_port_(ntohs(destination.sin_port)),
      err_(options.err ? *options.err : std::cerr),
      have_destination_(true),
      destination_(Ipv4(destination)),
      sequence_(ValidSequence(options.first_sequence)),
      sender_([this] { SendLoop(); }) {}

ArtNetDmx::ArtNetDmx(std::string host, std::uint16_t udp_port, ArtNetOptions options)
    : host_(std::move(host)),
      udp_port_(udp_port),
      err_(options.err ? *options.err : std::cerr),
      sequence_(ValidSequence(options.first_sequence)),
      sender_([this] { SendLoop(); }) {}

ArtNetDmx::~ArtNetDmx() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    sender_.join();
    if (fd_ >= 0) close(fd_);
}

bool ArtNetDmx::Resolve(sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host_.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        const char* why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        err_ << "Art-Net output: cannot resolve host \"" << host_ << "\": " << why << std::endl;
        if (found) freeaddrinfo(found);
        return false;
    }
    std::memcpy(&out, found->ai_addr, sizeof out);
    out.sin_port = htons(udp_port_);
    freeaddrinfo(found);
    return true;
}

int ArtNetDmx::DmxOpen(int port) {
    if (port < 1 || port > 3) return 0;

    // Only this thread creates the socket, so fd_ can be read here without the lock;
    // the slow parts (name lookup) stay outside it so the sender is never held up.
    if (fd_ < 0) {
        sockaddr_in destination = destination_;
        if (!have_destination_ && !Resolve(destination)) return 0;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            err_ << "Art-Net output: cannot create UDP socket: " << std::strerror(errno)
                 << std::endl;
            return 0;
        }
        // Art-Net is often sent to a subnet broadcast address; without this the
        // kernel refuses those with EACCES.
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
        std::lock_guard lock(mutex_);
        fd_ = fd;
        destination_ = destination;
        have_destination_ = true;
    }

    {
        std::lock_guard lock(mutex_);
        port_address_ = static_cast<std::uint16_t>(port - 1);
        if (!open_) {
            open_ = true;
            opened_at_ = Clock::now();
        }
    }
    // A node that was not listening, or listens on the new universe, gets the whole
    // state at once instead of at the next keep-alive.
    resend_ = true;
    cv_.notify_all();
    return 1;
}

void ArtNetDmx::DmxClose() {
    std::unique_lock lock(mutex_);
    open_ = false;
    pending_ = false;
    // A packet already handed to sendto must be out before we return, so "closed"
    // really means silent. The send never blocks; the bound is only a safety net.
    cv_.wait_for(lock, std::chrono::seconds(1), [this] { return !sending_; });
}

void ArtNetDmx::DmxSetChannel(int channel, int value) {
    if (channel < 1 || channel > kDmxChannels || value < 0 || value > 255) return;
    working_[channel - 1] = static_cast<std::uint8_t>(value);
}

void ArtNetDmx::EndOfEvent() {
    // Compare with the last snapshot rather than tracking writes, so an event that
    // sets a channel and puts it back sends nothing.
    if (working_ == handed_ && !resend_) return;
    resend_ = false;
    handed_ = working_;
    {
        std::lock_guard lock(mutex_);
        frame_ = working_;
        // While closed the snapshot still becomes the frame that the keep-alive
        // repeats after the next open, but nothing is queued for sending.
        if (open_) pending_ = true;
    }
    cv_.notify_all();
}

void ArtNetDmx::SendLoop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const auto now = Clock::now();
        // Closed or idle: wake at least once a second anyway; every wait is bounded.
        auto wake = now + kKeepAliveInterval;
        bool send = false;
        if (open_ && fd_ >= 0) {
            const auto due = pending_ ? last_send_ + kMinFrameInterval
                                      : std::max(last_send_, opened_at_) + kKeepAliveInterval;
            if (now >= due) send = true;
            else wake = due;
        }
        if (!send) {
            cv_.wait_until(lock, wake);
            continue;
        }

        const ArtDmxPacket packet = EncodeArtDmx(port_address_, sequence_, frame_);
        sequence_ = sequence_ == 255 ? 1 : static_cast<std::uint8_t>(sequence_ + 1);
        pending_ = false;
        last_send_ = now;
        sending_ = true;
        const int fd = fd_;
        const sockaddr_in destination = destination_;

        // sendto outside the lock so EndOfEvent never waits on the kernel. Failures
        // (no route, full buffer) are dropped: the next frame or keep-alive retries.
        lock.unlock();
        sendto(fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
        lock.lock();
        sending_ = false;
        cv_.notify_all();
    }
}

}  // namespace lumiroute
