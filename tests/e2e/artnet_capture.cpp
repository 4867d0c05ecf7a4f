// Listens on 127.0.0.1 for Art-Net ArtDmx packets for a bounded time and prints one
// line per packet: "<sequence> <port-address> <slot 1> <slot 2> ... <slot 512>".
// Usage: artnet_capture PORTFILE SECONDS
// It binds a free port and writes its number to PORTFILE before it listens.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PORTFILE SECONDS\n", argv[0]);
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
        if (n < 18 || std::memcmp(buf, "Art-Net\0", 8) != 0 || buf[8] != 0x00 || buf[9] != 0x50) continue;
        const int length = buf[16] << 8 | buf[17];
        if (n < 18 + length) continue;
        std::printf("%d %d", buf[12], buf[14] | buf[15] << 8);
        for (int i = 0; i < length; ++i) std::printf(" %d", buf[18 + i]);
        std::printf("\n");
        std::fflush(stdout);
    }
    close(fd);
    return 0;
}
