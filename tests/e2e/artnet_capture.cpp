// Listens on 127.0.0.1 for Art-Net ArtDmx packets for a bounded time and prints one
// line per packet: "<sequence> <port-address> <slot 1> <slot 2> ... <slot 512>".
// Usage: artnet_capture PORTFILE SECONDS [--stamp]
// It binds a free port and writes its number to PORTFILE before it listens.
// With --stamp every line starts with one more field: the time the packet was taken in,
// in microseconds of CLOCK_MONOTONIC, so that timings on the wire can be measured.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    const bool stamp = argc == 4 && std::string_view(argv[3]) == "--stamp";
    if (argc != 3 && !stamp) {
        std::fprintf(stderr, "usage: %s PORTFILE SECONDS [--stamp]\n", argv[0]);
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("artnet_capture");
        return 1;
    }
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
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Taken before parsing or printing, so that neither shows in the figures.
        const auto received = std::chrono::steady_clock::now();
        if (n < 18 || std::memcmp(buf, "Art-Net\0", 8) != 0 || buf[8] != 0x00 || buf[9] != 0x50) continue;
        const int length = buf[16] << 8 | buf[17];
        if (n < 18 + length) continue;
        if (stamp) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(received.time_since_epoch());
            std::printf("%lld ", static_cast<long long>(us.count()));
        }
        std::printf("%d %d", buf[12], buf[14] | buf[15] << 8);
        for (int i = 0; i < length; ++i) std::printf(" %d", buf[18 + i]);
        std::printf("\n");
        std::fflush(stdout);
    }
    close(fd);
    return 0;
}
