// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One datagram with the kernel's stamp of its arrival (on CLOCK_REALTIME), for the
// tools that time the wire: a process that the machine wakes late still sees when
// the packet really came. The socket needs SO_TIMESTAMPNS switched on.

#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>

namespace lumiroute::testing {

// A stamp in nanoseconds.
inline std::int64_t Nanoseconds(const timespec& ts) { return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec; }

// Now, in nanoseconds on the clock the kernel stamps arrivals with.
inline std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Nanoseconds(ts);
}

// Like recv; `arrival` is empty when the datagram came without a stamp.
inline ssize_t ReceiveStamped(int fd, void* buffer, std::size_t size, std::optional<timespec>& arrival, int flags = 0) {
    iovec data{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr msg{};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd, &msg, flags);
    arrival.reset();
    if (n < 0) return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            arrival = stamp;
        }
    }
    return n;
}

}  // namespace lumiroute::testing
