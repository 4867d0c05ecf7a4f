// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receiving end of the loopback latency benches: a UDP socket on 127.0.0.1 (or
// joined to a multicast group there) whose packets carry the kernel's receive
// timestamp, so a receiver thread that runs late on a busy machine adds nothing. It
// keeps the byte at one offset of the latest packet, the level the bench sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "stamped_receive.h"

namespace lumiroute::bench {

// Nanoseconds on the clock of SO_TIMESTAMPNS; start an event's clock with this.
using testing::NowNs;

class StampedReceiver {
public:
    // `level_offset`: where in a packet the sent level stands.
    StampedReceiver(std::size_t level_offset, std::optional<in_addr> group = std::nullopt) : offset_(level_offset) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(group ? INADDR_ANY : INADDR_LOOPBACK);
        socklen_t len = sizeof address;
        const int yes = 1;
        ok_ = fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes) == 0 &&
              bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &len) == 0;
        if (ok_ && group) {
            ip_mreq join{};
            join.imr_multiaddr = *group;
            join.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
            ok_ = setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        }
        if (!ok_) {
            std::perror("receiver socket");
            return;
        }
        address_ = address;
        address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        thread_ = std::thread([this] { Run(); });
    }
    ~StampedReceiver() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }

    bool Ok() const { return ok_; }
    const sockaddr_in& Address() const { return address_; }
    std::uint16_t Port() const { return ntohs(address_.sin_port); }

    // The arrival time (ns, NowNs's clock) of the first packet carrying `level`, or
    // nothing within a second.
    std::optional<std::int64_t> WaitFor(int level) {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::seconds(1), [&] { return level_ == level; })) return std::nullopt;
        return at_;
    }

private:
    void Run() {
        unsigned char buffer[1024];
        while (!stop_.load()) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            std::optional<timespec> stamp;
            const ssize_t n = testing::ReceiveStamped(fd_, buffer, sizeof buffer, stamp);
            if (n <= static_cast<ssize_t>(offset_) || !stamp) continue;
            const std::int64_t at = testing::Nanoseconds(*stamp);
            {
                std::lock_guard lock(mutex_);
                level_ = buffer[offset_];
                at_ = at;
            }
            cv_.notify_all();
        }
    }

    std::size_t offset_;
    int fd_ = -1;
    bool ok_ = false;
    sockaddr_in address_{};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    int level_ = -1;
    std::int64_t at_ = 0;
    std::thread thread_;
};

// Median, p99, max and min of the latencies in microseconds; false when none arrived.
inline bool PrintLatencies(std::vector<double> micros, int events) {
    if (micros.empty()) {
        std::printf("no packets arrived (%d events)\n", events);
        return false;
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    std::printf("median %.1f us   p99 %.1f us   max %.1f us   (min %.1f us)\n", at(0.5), at(0.99), micros.back(),
                micros.front());
    return true;
}

}  // namespace lumiroute::bench
