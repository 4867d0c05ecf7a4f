// Time from the start of an event (before its first DmxSetChannel) to the packet's
// arrival at a receiver on 127.0.0.1. The arrival is the kernel's receive timestamp, so
// a receiver thread that runs late on a busy machine adds nothing, and the clock starts
// before anything of the event ran, so no part of the send can fall before it. Events
// are spaced wider than the frame-rate limit, so every frame leaves inline from
// EndOfEvent and the figures show the send, not the deliberate pacing.
// In "pad" mode each event is a whole pointer move on the pan/tilt pad through the
// program's event entry, timed from the start of the event.
//
//   artnet_latency [EVENTS] [SPACING_MS] [event|pad]   (defaults: 2000, 25 ms, event)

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
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "null_host.h"
#include "shell/program.h"

namespace {

// Nanoseconds on the clock of SO_TIMESTAMPNS.
std::int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

struct Arrival {
    std::mutex mutex;
    std::condition_variable cv;
    int level = -1;  // channel 1 of the latest packet
    std::int64_t at = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int spacing_ms = argc > 2 ? std::atoi(argv[2]) : 25;
    const bool pad_mode = argc > 3 && std::string(argv[3]) == "pad";
    if (events < 1 || spacing_ms < 0 || (argc > 3 && !pad_mode && std::string(argv[3]) != "event")) {
        std::fprintf(stderr, "usage: %s [EVENTS>=1] [SPACING_MS>=0] [event|pad]\n", argv[0]);
        return 2;
    }

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    const int yes = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        std::perror("receiver socket");
        return 1;
    }

    Arrival arrival;
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        unsigned char buffer[1024];
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            iovec iov{buffer, sizeof buffer};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(fd, &msg, 0);
            if (n < 19) continue;
            std::int64_t now = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec ts{};
                    std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
                    now = std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
                }
            }
            if (now == 0) continue;
            {
                std::lock_guard lock(arrival.mutex);
                arrival.level = buffer[18];
                arrival.at = now;
            }
            arrival.cv.notify_all();
        }
    });

    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(events));
    int lost = 0;
    {
        lumiroute::ArtNetDmx out(address);
        lumiroute::bench::NullHost host;
        lumiroute::Program program(out, host);
        if (pad_mode) {
            program.Input([&] { program.Initialiesierung(); });
            program.Input([&] { program.Window.Image1.OnMouseDown(lumiroute::MouseButton::Left, 0, 0); });
        } else if (out.DmxOpen(1) != 1) {
            stop = true;
            receiver.join();
            return 1;
        }
        for (int i = 0; i < events; ++i) {
            const int level = 1 + i % 255;  // differs from the previous event's level
            const std::int64_t started = Now();
            if (pad_mode) {
                // Pan is channel 1 with slot 1 at its start-up address.
                program.Input([&] { program.Window.Image1.OnMouseMove(level, 128); });
            } else {
                out.DmxSetChannel(1, level);
                out.EndOfEvent();
            }

            std::unique_lock lock(arrival.mutex);
            if (arrival.cv.wait_for(lock, std::chrono::seconds(1), [&] { return arrival.level == level; })) {
                micros.push_back(static_cast<double>(arrival.at - started) / 1e3);
            } else {
                ++lost;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(spacing_ms));
        }
    }
    stop = true;
    receiver.join();
    close(fd);

    if (micros.empty()) {
        std::printf("no packets arrived (%d events)\n", events);
        return 1;
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    std::printf("Art-Net %s -> arrival on 127.0.0.1, %zu packets, %d lost, %d ms apart\n",
                pad_mode ? "pad move" : "event", micros.size(), lost, spacing_ms);
    std::printf("median %.1f us   p99 %.1f us   max %.1f us   (min %.1f us)\n", at(0.5), at(0.99), micros.back(),
                micros.front());
    return lost == 0 ? 0 : 1;
}
