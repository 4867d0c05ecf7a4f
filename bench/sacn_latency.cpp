// Time from the call of SacnDmx::EndOfEvent to the packet's arrival at a receiver on
// loopback, from the call because the send may finish before it returns. Events are
// spaced wider than the frame-rate limit, so every frame leaves inline from EndOfEvent
// and the figures show the send, not the deliberate pacing. "multicast" sends to the
// universe's group through 127.0.0.1 only, with the receiver joined there.
//
//   sacn_latency [EVENTS] [SPACING_MS] [unicast|multicast]   (defaults: 2000, 25 ms, unicast)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dmx/sacn_cid.h"
#include "dmx/sacn_dmx.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Arrival {
    std::mutex mutex;
    std::condition_variable cv;
    int level = -1;  // channel 1 of the latest packet
    Clock::time_point at{};
};

}  // namespace

int main(int argc, char** argv) {
    const int events = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int spacing_ms = argc > 2 ? std::atoi(argv[2]) : 25;
    const bool multicast = argc > 3 && std::string(argv[3]) == "multicast";
    if (events < 1 || spacing_ms < 0 || (argc > 3 && !multicast && std::string(argv[3]) != "unicast")) {
        std::fprintf(stderr, "usage: %s [EVENTS>=1] [SPACING_MS>=0] [unicast|multicast]\n", argv[0]);
        return 2;
    }
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = multicast ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        std::perror("receiver socket");
        return 1;
    }
    if (multicast) {
        ip_mreq join{};
        join.imr_multiaddr = lumiroute::SacnMulticastGroup(1);
        join.imr_interface = loopback;
        if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
            std::perror("join the group on loopback");
            return 1;
        }
    }

    Arrival arrival;
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        unsigned char buffer[1024];
        while (!stop.load()) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            const auto now = Clock::now();  // before anything else, to time the wire only
            if (n < static_cast<ssize_t>(lumiroute::kSacnHeaderSize + 1)) continue;
            {
                std::lock_guard lock(arrival.mutex);
                arrival.level = buffer[lumiroute::kSacnHeaderSize];
                arrival.at = now;
            }
            arrival.cv.notify_all();
        }
    });

    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(events));
    int lost = 0;
    {
        lumiroute::SacnOptions options;
        options.udp_port = ntohs(address.sin_port);
        options.cid = lumiroute::RandomCid();
        options.multicast_interface = loopback;
        auto out = multicast ? std::make_unique<lumiroute::SacnDmx>(options)
                             : std::make_unique<lumiroute::SacnDmx>("127.0.0.1", options);
        if (out->DmxOpen(1) != 1) {
            stop = true;
            receiver.join();
            return 1;
        }
        for (int i = 0; i < events; ++i) {
            const int level = 1 + i % 255;  // differs from the previous event's level
            out->DmxSetChannel(1, level);
            const Clock::time_point started = Clock::now();
            out->EndOfEvent();

            std::unique_lock lock(arrival.mutex);
            if (arrival.cv.wait_for(lock, std::chrono::seconds(1), [&] { return arrival.level == level; })) {
                micros.push_back(std::chrono::duration<double, std::micro>(arrival.at - started).count());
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
    std::printf("sACN %s EndOfEvent -> arrival on loopback, %zu packets, %d lost, %d ms apart\n",
                multicast ? "multicast" : "unicast", micros.size(), lost, spacing_ms);
    std::printf("median %.1f us   p99 %.1f us   max %.1f us   (min %.1f us)\n", at(0.5), at(0.99), micros.back(),
                micros.front());
    return lost == 0 ? 0 : 1;
}
