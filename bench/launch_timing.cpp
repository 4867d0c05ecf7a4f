// SPDX-License-Identifier: GPL-3.0-or-later
// Launch to first frame and to window mapped, the program beside the bare Qt widget
// (click_floor) in one run, taken in turn on the X server of DISPLAY, which should run
// nothing else. Each launch is timed from just before the spawn: to the first MapNotify
// of a top-level window on the server, and, for the program, to the kernel's arrival
// stamp of its first Art-Net packet on 127.0.0.1. One launch of each goes first
// uncounted, so the page cache is as warm for the first counted one as for the last.
//
//   launch_timing LAUNCHES PROGRAM FLOOR
//
// Prints, in ms, one line per series: "NAME median p90 max launches", the series
// program_frame, program_window and floor_window.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stamped_receive.h"

extern char** environ;

namespace {

using Nanos = std::int64_t;

Nanos Now() { return lumiroute::testing::NowNs(); }

struct Launch {
    std::optional<double> window_ms;
    std::optional<double> frame_ms;
};

// Ends the child by its pid: TERM, then KILL after two seconds.
void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

Launch Run(Display* dpy, const std::vector<std::string>& argv, int receiver) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("LUMIROUTE_DMX=", 0) != 0) env_text.push_back(*e);
    if (receiver >= 0) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(receiver, reinterpret_cast<sockaddr*>(&a), &len);
        env_text.push_back("LUMIROUTE_DMX=artnet:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
        unsigned char drain[1024];
        while (recv(receiver, drain, sizeof drain, MSG_DONTWAIT) > 0) {}
    }
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    XSync(dpy, True);  // no map of an earlier launch counts for this one

    Launch result;
    pid_t pid = 0;
    const Nanos start = Now();
    if (posix_spawn(&pid, args[0], &files, nullptr, args.data(), env.data()) != 0) {
        std::perror(args[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&files);
    const Nanos limit = start + 10'000'000'000;
    const auto ms = [&](Nanos at) { return static_cast<double>(at - start) / 1e6; };
    while ((!result.window_ms || (receiver >= 0 && !result.frame_ms)) && Now() < limit) {
        pollfd p[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {receiver, POLLIN, 0}};
        poll(p, receiver >= 0 ? 2 : 1, 50);
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !ev.xmap.override_redirect && !result.window_ms) result.window_ms = ms(Now());
        }
        if (receiver >= 0 && (p[1].revents & POLLIN)) {
            unsigned char buffer[1024];
            std::optional<timespec> arrival;
            if (lumiroute::testing::ReceiveStamped(receiver, buffer, sizeof buffer, arrival, MSG_DONTWAIT) > 0 &&
                !result.frame_ms)
                result.frame_ms = ms(arrival ? lumiroute::testing::Nanoseconds(*arrival) : Now());
        }
    }
    Stop(pid);
    return result;
}

void Print(const char* name, std::vector<double> ms) {
    if (ms.empty()) {
        std::printf("%s - - - 0\n", name);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%s %.1f %.1f %.1f %zu\n", name, median, at(0.9), ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int launches = argc == 4 ? std::atoi(argv[1]) : 0;
    if (launches < 1) {
        std::fprintf(stderr, "usage: %s LAUNCHES PROGRAM FLOOR\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "launch_timing: no X display\n");
        return 1;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);

    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int yes = 1;
    if (receiver < 0 || setsockopt(receiver, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes) != 0 ||
        bind(receiver, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("receiver");
        return 1;
    }

    const std::vector<std::string> program = {argv[2]};
    // The floor's port only matters for clicks; it gets none here.
    const std::vector<std::string> floor = {argv[3], "9", "10", "10"};
    std::vector<double> frame, window, floor_window;
    int missed = 0;
    for (int i = -1; i < launches; ++i) {
        const Launch p = Run(dpy, program, receiver);
        const Launch f = Run(dpy, floor, -1);
        if (i < 0) continue;
        if (p.frame_ms) frame.push_back(*p.frame_ms);
        if (p.window_ms) window.push_back(*p.window_ms);
        if (f.window_ms) floor_window.push_back(*f.window_ms);
        missed += !p.frame_ms + !p.window_ms + !f.window_ms;
    }
    Print("program_frame", frame);
    Print("program_window", window);
    Print("floor_window", floor_window);
    close(receiver);
    XCloseDisplay(dpy);
    return missed == 0 ? 0 : 1;
}
