// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks through the real X server (XTest) and times each click to its packet's arrival
// on 127.0.0.1, read with the kernel's receive timestamp, so a busy receiver adds
// nothing. Two targets side by side in one run, taken in turn: the program's colour
// buttons (Art-Net on one socket) and the bare Qt widget click_floor (any datagram on
// the other). Each is clicked in two ways: press and release together, timed from the
// press, and a real click whose release comes 60-100 ms after the press, timed from the
// release.
//
// Right after each input the driver makes a round trip to the X server. XTest delivers
// the input inside that request, so a slow round trip means the server itself (or the
// machine under it) held the event back; the click's own delay is its latency minus
// that round trip. "p99 X<1ms" is the p99 of the clicks whose round trip took under a
// millisecond: the tail the program and the toolkit make, without the server's stalls.
//
//   click_driver PORTFILE GOFILE CLICKS
//
// It binds both receivers and writes "PROGRAM_PORT FLOOR_PORT" to PORTFILE, then waits
// (at most 60 s) for GOFILE to hold "AX AY BX BY FX FY": screen points of two colour
// buttons with the colours 36 and 52 on channel 5, and of the floor widget.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "stamped_receive.h"

namespace {

using Nanos = std::int64_t;

Nanos Now() { return lumiroute::testing::NowNs(); }

void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

int Receiver() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("click_driver: receiver");
        std::exit(1);
    }
    return fd;
}

int PortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// One datagram if one is waiting: its bytes and its kernel arrival time.
bool Receive(int fd, std::vector<unsigned char>& data, Nanos& at) {
    data.resize(1024);
    std::optional<timespec> stamp;
    const ssize_t n = lumiroute::testing::ReceiveStamped(fd, data.data(), data.size(), stamp, MSG_DONTWAIT);
    if (n < 0) return false;
    data.resize(static_cast<std::size_t>(n));
    at = stamp ? lumiroute::testing::Nanoseconds(*stamp) : Now();
    return true;
}

void Drain(int fd) {
    std::vector<unsigned char> data;
    Nanos at;
    while (Receive(fd, data, at)) {}
}

struct Sample {
    double ms = 0;      // input to arrival
    double x_ms = 0;    // the round trip through the X server right after the input
    bool lost = false;  // nothing within a second
};

struct Series {
    const char* name;
    std::vector<Sample> samples;
};

struct Target {
    int fd;
    bool artnet;  // match channel 5 against the colour; else any datagram
};

class Driver {
public:
    explicit Driver(Display* dpy) : dpy_(dpy) {}

    // Moves there, lets the crossing and hover settle, then clicks; times the click.
    Sample Click(const Target& t, int x, int y, int colour, bool together, double hold_ms) {
        XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
        XSync(dpy_, False);
        SleepMs(15);
        Drain(t.fd);
        Nanos start;
        if (together) {
            start = Now();
            XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
            XSync(dpy_, False);
        } else {
            XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
            XSync(dpy_, False);
            SleepMs(hold_ms);
            Drain(t.fd);  // a keep-alive while held is not the click's frame
            start = Now();
            XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
            XSync(dpy_, False);
        }
        Sample s;
        s.x_ms = static_cast<double>(Now() - start) / 1e6;
        const Nanos deadline = start + 1'000'000'000;
        std::vector<unsigned char> data;
        for (;;) {
            const Nanos left = deadline - Now();
            if (left <= 0) {
                s.lost = true;
                return s;
            }
            pollfd p{t.fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left / 1'000'000) + 1) != 1) continue;
            Nanos at;
            while (Receive(t.fd, data, at)) {
                // ArtDmx: 18 bytes of header, then the slots; channel 5 carries the colour.
                if (t.artnet && (data.size() < 23 || data[22] != colour)) continue;
                s.ms = static_cast<double>(at - start) / 1e6;
                return s;
            }
        }
    }

private:
    Display* dpy_;
};

double At(const std::vector<double>& sorted, double q) {
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
}

// A round trip slower than this means the X server (or the machine under it) stalled.
constexpr double kPromptXMs = 1.0;

struct Summary {
    double median = 0, p90 = 0, p99 = 0, max = 0;
    double p99_prompt_x = 0;  // p99 of the clicks whose X round trip was prompt
    int over5 = 0, over5_not_x = 0, lost = 0;
};

Summary Summarise(const Series& s) {
    Summary r;
    std::vector<double> ms, prompt;
    for (const Sample& x : s.samples) {
        if (x.lost) {
            ++r.lost;
            continue;
        }
        ms.push_back(x.ms);
        if (x.x_ms < kPromptXMs) prompt.push_back(x.ms);
        if (x.ms > 5) {
            ++r.over5;
            if (x.ms - x.x_ms > 5) ++r.over5_not_x;
        }
    }
    if (ms.empty()) return r;
    std::sort(ms.begin(), ms.end());
    r.median = At(ms, 0.5), r.p90 = At(ms, 0.9), r.p99 = At(ms, 0.99), r.max = ms.back();
    if (!prompt.empty()) {
        std::sort(prompt.begin(), prompt.end());
        r.p99_prompt_x = At(prompt, 0.99);
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: %s PORTFILE GOFILE CLICKS\n", argv[0]);
        return 2;
    }
    const int clicks = std::atoi(argv[3]);
    const int program_fd = Receiver(), floor_fd = Receiver();
    {
        std::ofstream ports(std::string(argv[1]) + ".tmp");
        ports << PortOf(program_fd) << ' ' << PortOf(floor_fd) << '\n';
    }
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);

    int ax = 0, ay = 0, bx = 0, by = 0, fx = 0, fy = 0;
    bool ready = false;
    for (int i = 0; i < 600 && !ready; ++i) {
        std::ifstream go(argv[2]);
        ready = static_cast<bool>(go >> ax >> ay >> bx >> by >> fx >> fy);
        if (!ready) SleepMs(100);
    }
    if (!ready) {
        std::fprintf(stderr, "click_driver: no click points in %s\n", argv[2]);
        return 1;
    }

    Display* dpy = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (!dpy || !XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
        std::fprintf(stderr, "click_driver: no X display with XTest\n");
        return 1;
    }
    Driver driver(dpy);
    const Target program{program_fd, true}, floor{floor_fd, false};

    // Warm up: the first click activates the program's window, and first paints load fonts.
    for (int i = 0; i < 4; ++i) {
        driver.Click(program, i % 2 ? bx : ax, i % 2 ? by : ay, i % 2 ? 52 : 36, false, 60);
        driver.Click(floor, fx, fy, 0, false, 60);
    }

    Series program_together{"program, press+release together", {}};
    Series floor_together{"bare Qt widget, press+release together", {}};
    Series program_real{"program, real click (release 60-100 ms later)", {}};
    Series floor_real{"bare Qt widget, real click (release 60-100 ms later)", {}};
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> hold(60, 100);
    int colour = 52;  // the warm-up ends on this one; a click on it again would change nothing
    auto next_colour = [&] {
        colour = colour == 36 ? 52 : 36;
        return colour;
    };
    auto at_x = [&](int c) { return c == 36 ? ax : bx; };
    auto at_y = [&](int c) { return c == 36 ? ay : by; };
    for (int i = 0; i < clicks; ++i) {
        // Every program click changes the colour, so each one makes a frame; the floor
        // clicks in between space them wider than the 44 Hz frame-rate limit.
        int c = next_colour();
        program_together.samples.push_back(driver.Click(program, at_x(c), at_y(c), c, true, 0));
        floor_together.samples.push_back(driver.Click(floor, fx, fy, 0, true, 0));
        c = next_colour();
        program_real.samples.push_back(driver.Click(program, at_x(c), at_y(c), c, false, hold(random)));
        floor_real.samples.push_back(driver.Click(floor, fx, fy, 0, false, hold(random)));
    }
    XCloseDisplay(dpy);

    std::printf("%d clicks each; milliseconds from the input to the packet's kernel arrival\n", clicks);
    std::printf("%-52s %7s %7s %7s %7s %6s %11s %5s %10s\n", "", "median", "p90", "p99", "max", ">5ms", ">5ms not X",
                "lost", "p99 X<1ms");
    auto row = [](const Series& s) {
        const Summary r = Summarise(s);
        std::printf("%-52s %7.3f %7.3f %7.3f %7.2f %6d %11d %5d %10.3f\n", s.name, r.median, r.p90, r.p99, r.max,
                    r.over5, r.over5_not_x, r.lost, r.p99_prompt_x);
        return r;
    };
    const Summary pt = row(program_together), ft = row(floor_together);
    const Summary pr = row(program_real), fr = row(floor_real);
    std::printf("program minus bare widget: together median %+.3f  p99 %+.3f;  real click median %+.3f  p99 %+.3f\n",
                pt.median - ft.median, pt.p99 - ft.p99, pr.median - fr.median, pr.p99 - fr.p99);
    // The slow ones, each with the part the X server's own round trip explains.
    for (const Series* s : {&program_together, &program_real, &floor_together, &floor_real}) {
        for (std::size_t i = 0; i < s->samples.size(); ++i) {
            const Sample& x = s->samples[i];
            if (x.ms > 5) std::printf("  slow: %s #%zu  %.2f ms, X round trip %.2f ms\n", s->name, i, x.ms, x.x_ms);
        }
    }
    return pt.lost + ft.lost + pr.lost + fr.lost == 0 ? 0 : 1;
}
