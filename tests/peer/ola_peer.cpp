// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the OLA backend against a real olad for tests/peer/ola_daemon.sh, and measures
// event-to-daemon latency. Talks to olad on its default port on loopback only.
//
//   ola_peer open PORT                   exit 0 when the open succeeds, 1 when it fails
//   ola_peer send PORT HOLD_MS CH=V...   one event with those channels, then holds the
//                                        output open HOLD_MS so the values can be read
//   ola_peer listen UNIVERSE MS          registers for the universe (which makes olad
//                                        create it), prints "registered", then every
//                                        update olad hands out as "v1,v2,...", for MS
//   ola_peer latency EVENTS              time from EndOfEvent until olad hands the new
//                                        value of universe 1 to a registered client

#include <ola/DmxBuffer.h>
#include <ola/client/ClientWrapper.h>
#include <ola/client/OlaClient.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dmx/ola_dmx.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int Usage(const char* self) {
    std::fprintf(stderr, "usage: %s open PORT | send PORT HOLD_MS CH=V... | listen UNIVERSE MS | latency EVENTS\n",
                 self);
    return 2;
}

int Open(int port) {
    lumiroute::OlaDmx dmx;
    const auto start = Clock::now();
    const int result = dmx.DmxOpen(port);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("open %d -> %d after %lld ms\n", port, result, static_cast<long long>(ms));
    return result == 1 ? 0 : 1;
}

int Send(int port, int hold_ms, int argc, char** argv) {
    lumiroute::OlaDmx dmx;
    if (dmx.DmxOpen(port) != 1) return 1;
    for (int i = 0; i < argc; ++i) {
        int channel = 0, value = 0;
        if (std::sscanf(argv[i], "%d=%d", &channel, &value) != 2) return 2;
        dmx.DmxSetChannel(channel, value);
    }
    dmx.EndOfEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(hold_ms, 0, 30000)));
    dmx.DmxClose();
    return 0;
}

// What olad last reported for universe 1, as a client registered for it sees it.
struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    ola::DmxBuffer data;
    Clock::time_point at{};
    bool registered = false;
};

// A client registered for one universe, its updates kept in `received`.
class Listener {
public:
    Listener(unsigned universe, Received& received) : universe_(universe), received_(received) {}
    ~Listener() {
        if (!loop_.joinable()) return;
        wrapper_.GetSelectServer()->Terminate();
        loop_.join();
    }

    // Returns once olad confirmed the registration, or false after at most 2 s.
    bool Start(bool print) {
        if (!wrapper_.Setup()) return false;
        print_ = print;
        ola::client::OlaClient* client = wrapper_.GetClient();
        client->SetDMXCallback(ola::NewCallback(this, &Listener::OnDmx));
        client->RegisterUniverse(universe_, ola::client::REGISTER,
                                 ola::NewSingleCallback(this, &Listener::OnRegistered));
        loop_ = std::thread([this] { wrapper_.GetSelectServer()->Run(); });
        std::unique_lock lock(received_.mutex);
        return received_.cv.wait_for(lock, 2s, [this] { return received_.registered; });
    }

private:
    void OnRegistered(const ola::client::Result& result) {
        std::lock_guard lock(received_.mutex);
        received_.registered = result.Success();
        received_.cv.notify_all();
    }
    void OnDmx(const ola::client::DMXMetadata& meta, const ola::DmxBuffer& data) {
        if (meta.universe != universe_) return;
        std::lock_guard lock(received_.mutex);
        received_.data = data;
        received_.at = Clock::now();
        received_.cv.notify_all();
        if (print_) {
            std::string line;
            for (unsigned i = 0; i < data.Size(); ++i) line += (i ? "," : "") + std::to_string(data.Get(i));
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

    const unsigned universe_;
    Received& received_;
    bool print_ = false;
    ola::client::OlaClientWrapper wrapper_{false};  // never starts a daemon
    std::thread loop_;
};

int Listen(int universe, int ms) {
    Received received;
    Listener listener(static_cast<unsigned>(universe), received);
    if (!listener.Start(true)) {
        std::fprintf(stderr, "listen: olad did not register universe %d\n", universe);
        return 1;
    }
    std::printf("registered\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(ms, 0, 60000)));
    return 0;
}

int Latency(int events) {
    Received received;
    Listener listener(1, received);
    if (!listener.Start(false)) {
        std::fprintf(stderr, "latency: olad did not register universe 1\n");
        return 1;
    }
    int rc = 0;
    std::vector<double> micros;
    {
        lumiroute::OlaDmx dmx;
        std::unique_lock lock(received.mutex, std::defer_lock);
        if (dmx.DmxOpen(1) != 1) {
            std::fprintf(stderr, "latency: cannot open universe 1\n");
            rc = 1;
        }
        for (int i = 0; rc == 0 && i < events; ++i) {
            // Spaced past the rate limit, so every frame leaves as soon as the event ends.
            std::this_thread::sleep_for(25ms);
            const int value = i % 255 + 1;
            dmx.DmxSetChannel(1, value);
            dmx.DmxSetChannel(2, 255 - value);
            dmx.DmxSetChannel(480, 42);
            const auto start = Clock::now();
            dmx.EndOfEvent();
            lock.lock();
            if (received.cv.wait_for(lock, 1s, [&] { return received.data.Get(0) == value; }))
                micros.push_back(std::chrono::duration<double, std::micro>(received.at - start).count());
            lock.unlock();
        }
        lock.lock();
        std::printf("olad reported universe 1: ch1=%d ch2=%d ch3=%d ch480=%d (%u slots)\n", received.data.Get(0),
                    received.data.Get(1), received.data.Get(2), received.data.Get(479), received.data.Size());
    }
    if (micros.empty()) return rc ? rc : 1;
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))];
    };
    std::printf("events %d, seen %zu: median %.0f us, p99 %.0f us, max %.0f us\n", events, micros.size(), at(0.5),
                at(0.99), micros.back());
    return static_cast<int>(micros.size()) == events ? rc : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage(argv[0]);
    const std::string command = argv[1];
    const int number = std::atoi(argv[2]);
    if (command == "open") return Open(number);
    if (command == "send" && argc >= 4) return Send(number, std::atoi(argv[3]), argc - 4, argv + 4);
    if (command == "listen" && argc == 4) return Listen(number, std::atoi(argv[3]));
    if (command == "latency" && number > 0) return Latency(number);
    return Usage(argv[0]);
}
