// SPDX-License-Identifier: GPL-3.0-or-later
// Listens on 127.0.0.1 for Art-Net ArtDmx packets for a bounded time and prints one
// line per packet: "<sequence> <port-address> <slot 1> <slot 2> ... <slot 512>".
// Usage: artnet_capture PORTFILE SECONDS [--stamp] [--sacn]
// It binds a free port and writes its number to PORTFILE before it listens.
// With --stamp every line starts with one more field: the time the packet arrived, in
// microseconds of CLOCK_MONOTONIC, so that timings on the wire can be measured.
// With --sacn it takes E1.31 data packets on sACN's fixed port 5568 instead (so only
// inside a network namespace of its own), in lines of the same shape with the universe
// for the port-address; a packet that ends its stream (Stream_Terminated) prints
// "terminated <sequence> <universe>".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "stamped_receive.h"

namespace {

long long Micros(const timespec& t) { return t.tv_sec * 1000000LL + t.tv_nsec / 1000; }

// The kernel's stamp of the datagram's arrival on the monotonic scale, or now when
// there is none. Arrival rather than now, because a busy machine may wake this
// process late, and that is no fault of the sender. The stamp is on the wall clock:
// only its age is taken from it, which a clock step could spoil only if it fell in
// between.
long long ArrivalMicros(const std::optional<timespec>& arrived) {
    timespec mono{}, wall{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    return arrived ? Micros(mono) - (Micros(wall) - Micros(*arrived)) : Micros(mono);
}

}  // namespace

int main(int argc, char** argv) {
    bool stamp = false, sacn = false, usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        const std::string_view flag = argv[i];
        stamp |= flag == "--stamp";
        sacn |= flag == "--sacn";
        usage |= flag != "--stamp" && flag != "--sacn";
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s PORTFILE SECONDS [--stamp] [--sacn]\n", argv[0]);
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(sacn ? 5568 : 0);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("artnet_capture");
        return 1;
    }
    const int on = 1;
    if (stamp && setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) std::perror("SO_TIMESTAMPNS");
    if (FILE* f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%d\n", ntohs(addr.sin_port));
        std::fclose(f);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
    unsigned char buf[2048];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        std::optional<timespec> arrival;
        const ssize_t n = lumiroute::testing::ReceiveStamped(fd, buf, sizeof buf, arrival);
        const long long arrived = stamp ? ArrivalMicros(arrival) : 0;
        if (sacn) {
            // Root, framing and DMP layers at their fixed offsets; start code 0 only.
            if (n < 126 || std::memcmp(buf + 4, "ASC-E1.17\0\0\0", 12) != 0 || buf[125] != 0) continue;
            const int seq = buf[111], universe = buf[113] << 8 | buf[114];
            if (buf[112] & 0x40) {
                std::printf("terminated %d %d\n", seq, universe);
            } else {
                const int slots = std::min<int>((buf[123] << 8 | buf[124]) - 1, static_cast<int>(n) - 126);
                if (stamp) std::printf("%lld ", arrived);
                std::printf("%d %d", seq, universe);
                for (int i = 0; i < slots; ++i) std::printf(" %d", buf[126 + i]);
                std::printf("\n");
            }
            std::fflush(stdout);
            continue;
        }
        if (n < 18 || std::memcmp(buf, "Art-Net\0", 8) != 0 || buf[8] != 0x00 || buf[9] != 0x50) continue;
        const int length = buf[16] << 8 | buf[17];
        if (n < 18 + length) continue;
        if (stamp) std::printf("%lld ", arrived);
        std::printf("%d %d", buf[12], buf[14] | buf[15] << 8);
        for (int i = 0; i < length; ++i) std::printf(" %d", buf[18 + i]);
        std::printf("\n");
        std::fflush(stdout);
    }
    close(fd);
    return 0;
}
