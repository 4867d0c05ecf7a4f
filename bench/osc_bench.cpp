// SPDX-License-Identifier: GPL-3.0-or-later
// The OSC remote's figures.
//
// latency: an OSC message for a colour, handed to the remote as the socket hands it,
//   to its ArtDmx packet's arrival on 127.0.0.1 (kernel receive stamp), side by side
//   with the same colour change made by a window event (a click through the event
//   entry), alternating, so both see the same machine. With RIG_FILE the program starts
//   with that rig file as it starts with rig.conf, so that its followers' channels go
//   into every frame.
// pattern: the costliest address pattern a datagram may hold today (six groups of 21
//   empty alternatives) at the remote, and the same pattern matched against every path
//   by liblo's lo_pattern_match (exponential in the groups; `pattern liblo` only, as it
//   takes many seconds).
// amplify: one endpoint asks for the whole state every INTERVAL ms for SECONDS (manual
//   clock): the bytes it sent against the bytes it got back.
// load: 20 subscribed clients while a scene plays 10 ms steps, on the program's own
//   timers driven for a number of seconds by a manual clock: the CPU time the feedback
//   adds over the same run without clients, and the datagrams each client gets a second.
//
//   osc_bench [latency EVENTS SPACING_MS [RIG_FILE] | load SECONDS CLIENTS | pattern [liblo] |
//              amplify SECONDS INTERVAL_MS]

#include <lo/lo_lowlevel.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "manual_clock.h"
#include "null_host.h"
#include "osc_wire.h"
#include "recording_dmx.h"
#include "remote/osc_server.h"
#include "remote_rig.h"
#include "shell/program.h"
#include "shell/rig_file.h"
#include "stamped_receiver.h"

namespace {

using namespace lumiroute;

std::vector<std::uint8_t> Message(const char* path, int value) {
    return testing::OscEncode(testing::OscInt(path, value));
}

double WallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int Latency(int events, int spacing_ms, const char* rig_file) {
    // The colour channel (5) stands 4 slots after channel 1, right after the header.
    bench::StampedReceiver node(18 + 4);
    if (!node.Ok()) return 1;
    std::vector<double> by_osc, by_window;
    int lost = 0;
    {
        ArtNetDmx out(node.Address());
        bench::NullHost host;
        remote::DeskModal modal;
        remote::ModalTrackingHost tracked(host, modal);
        Program program(out, tracked);
        if (rig_file) {
            std::ostringstream rig_err;
            program.ScannerRig.SetRig(ReadRigFile(rig_file, rig_err));
            if (!std::filesystem::is_regular_file(rig_file)) rig_err << rig_file << ": no such file\n";
            if (!rig_err.str().empty()) {
                std::fprintf(stderr, "%s", rig_err.str().c_str());
                return 1;
            }
        }
        program.Input([&] { program.Initialiesierung(); });
        remote::RemoteCore core(program, modal);
        std::ostringstream err;
        remote::OscServer server(core, {{0x7F000000, 8}}, std::nullopt, err);
        const remote::Endpoint client{0x7F000001, 9};
        // Colours 2 (22) and 3 (36) in turn, so that every event changes the channel.
        const std::vector<std::uint8_t> colour[2] = {Message("/lumiroute/colour", 2), Message("/lumiroute/colour", 3)};
        SpeedButton* button[2] = {&program.Window.Get<SpeedButton>("VFarbe2"),
                                  &program.Window.Get<SpeedButton>("VFarbe3")};
        const int level[2] = {22, 36};
        for (int i = 0; i < 2 * events; ++i) {
            // Two by OSC, two by the window, and so on; the colour alternates each time.
            const bool osc = (i / 2) % 2 == 0;
            const int which = i % 2;
            const std::int64_t started = bench::NowNs();
            if (osc)
                server.Receive(colour[which], client, 0);
            else
                program.Input([&] { button[which]->Click(); });
            if (const auto arrived = node.WaitFor(level[which]))
                (osc ? by_osc : by_window).push_back(static_cast<double>(*arrived - started) / 1e3);
            else
                ++lost;
            server.Poll(0);  // the feedback is built, as the socket's zero timer would
            std::this_thread::sleep_for(std::chrono::milliseconds(spacing_ms));
        }
    }
    std::printf("OSC colour message -> ArtDmx arrival on 127.0.0.1, %d ms apart, %d lost%s%s\n", spacing_ms, lost,
                rig_file ? ", rig file " : "", rig_file ? rig_file : "");
    bool ok = bench::PrintLatencies(by_osc, events);
    std::printf("the same change by a window event (a click through the event entry)\n");
    ok = bench::PrintLatencies(by_window, events) && ok;
    return ok && lost == 0 ? 0 : 1;
}

int Load(int seconds, int clients) {
    struct Run {
        double cpu = 0;
        long long events = 0;  // events that reached the output
        std::map<std::uint16_t, int> datagrams;
    };
    auto run = [seconds](int n) {
        testing::RemoteRig rig;
        Program& program = rig.program;
        testing::RecordingDmx& dmx = rig.dmx;
        testing::ManualClock& clock = rig.clock;
        // Scene 1: ten steps of 10 ms, each with another colour and pan.
        for (int step = 1; step <= 10; ++step) {
            program.Show.Set(plTime, step, 1, 10);
            for (int plane = plPan; plane <= plEffect; ++plane) program.Show.Set(plane, step, 1, 128);
            program.Show.Set(plColor, step, 1, step * 12);
            program.Show.Set(plPan, step, 1, step * 20);
        }
        program.Show.Set(plSteps, 1, 1, 10);
        std::ostringstream err;
        remote::OscServer server(rig.core, {{0x7F000000, 8}}, std::nullopt, err);
        Run r;
        for (int c = 0; c < n; ++c) {  // two pings each: proven clients
            const auto port = static_cast<std::uint16_t>(10000 + c);
            for (int ping = 0; ping < 2; ++ping)
                server.Receive(Message("/lumiroute/ping", c), {0x7F000001, port}, clock.Now());
        }
        program.Input([&] { program.Window.Get<ComboBox>("ComboBoxShow").Select(0); });
        program.Input([&] { program.Window.Get<SpeedButton>("BtnPlay").Click(); });
        server.Poll(clock.Now());
        dmx.Clear();
        const double started = CpuSeconds();
        // The socket's timers: a poll after each event and at each wake-up; the clock
        // moves a millisecond at a time.
        for (long long ms = 0; ms < seconds * 1000LL; ++ms) {
            clock.Advance(1);
            if (n > 0)
                for (const auto& d : server.Poll(clock.Now())) ++r.datagrams[d.to.port];
            if (ms % 1000 == 999) {
                r.events += dmx.Count(testing::RecordingDmx::Op::EndOfEvent);
                dmx.Clear();                 // the recording interface would grow without end
                for (int c = 0; c < n; ++c)  // clients stay subscribed
                    server.Receive(Message("/lumiroute/ping", c), {0x7F000001, static_cast<std::uint16_t>(10000 + c)},
                                   clock.Now());
            }
        }
        r.cpu = CpuSeconds() - started;
        return r;
    };
    const Run bare = run(0);
    const Run fed = run(clients);
    int most = 0, least = 1 << 30;
    for (const auto& [port, count] : fed.datagrams) {
        most = std::max(most, count);
        least = std::min(least, count);
    }
    std::printf("scene of 10 ms steps played for %d s (manual clock), OSC on, %lld events\n", seconds, fed.events);
    std::printf("  CPU without clients: %.3f s; with %d clients: %.3f s; added: %.2f%% of one core\n", bare.cpu,
                clients, fed.cpu, 100.0 * (fed.cpu - bare.cpu) / seconds);
    std::printf("  datagrams per client per second: %.1f .. %.1f (limit 44)\n", static_cast<double>(least) / seconds,
                static_cast<double>(most) / seconds);
    return 0;
}

std::string CostlyPattern() {
    std::string pattern = "/lumiroute/";
    for (int group = 0; group < 6; ++group) pattern += "{" + std::string(20, ',') + "}";
    return pattern + "#";
}

// The time of one datagram at the remote: as many runs as fit in a second, and at
// least one; each from a proven client, its time moving on so that no ration runs dry.
double MicrosAtTheRemote(remote::OscServer& server, const std::vector<std::uint8_t>& datagram, int& runs) {
    const remote::Endpoint client{0x7F000001, 9};
    static std::int64_t now = 0;
    server.Receive(testing::OscEncode({"/lumiroute/ping"}), client, now);
    const double started = WallSeconds();
    runs = 0;
    while (runs < 1000 && (runs == 0 || WallSeconds() - started < 1.0)) {
        server.Receive(datagram, client, now += 1000);
        ++runs;
    }
    return (WallSeconds() - started) * 1e6 / runs;
}

int Pattern(bool with_liblo) {
    testing::RemoteRig rig;
    std::ostringstream err;
    remote::OscServer server(rig.core, {{0x7F000000, 8}}, std::nullopt, err);
    const std::string pattern = CostlyPattern();
    std::string stars = "/lumiroute/";
    for (int i = 0; i < 16; ++i) stars += "*a";
    std::string long_set = "/lumiroute/[" + std::string(240, 'b') + "]*";
    const std::vector<testing::OscMsg> worst_stars(32, testing::OscMsg{stars});
    const std::vector<testing::OscMsg> worst_sets(32, testing::OscMsg{long_set});
    // Many states alive at every character: stars among runs of '?'.
    std::string wide = "/lumiroute/";
    for (int i = 0; i < 15; ++i) wide += "*" + std::string(15, '?');
    const std::vector<testing::OscMsg> worst_wide(32, testing::OscMsg{wide});
    const std::vector<testing::OscMsg> colours(32, testing::OscInt("/lumiroute/colour/*", 1));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
    };
    const Case cases[] = {
        {"six groups of 21 empty alternatives", testing::OscEncode({pattern})},
        {"16 stars", testing::OscEncode({stars})},
        {"a bundle of 32 messages of 16 stars", testing::OscEncodeBundle(worst_stars)},
        {"a bundle of 32 messages of a 240-character set and a star", testing::OscEncodeBundle(worst_sets)},
        {"15 stars among 225 '?'", testing::OscEncode({wide})},
        {"a bundle of 32 messages of 15 stars among 225 '?'", testing::OscEncodeBundle(worst_wide)},
        {"a bundle of /lumiroute/colour/* 32 times (32 commands run)", testing::OscEncodeBundle(colours)},
    };
    std::printf("%zu paths; each datagram at the remote:\n", rig.core.Paths().size());
    for (const Case& c : cases) {
        int runs = 0;
        const double us = MicrosAtTheRemote(server, c.datagram, runs);
        std::printf("  %-60s %5zu bytes: %8.1f us (%d runs)\n", c.name, c.datagram.size(), us, runs);
        std::fflush(stdout);
    }
    if (with_liblo) {
        const double started = WallSeconds();
        int matched = 0;
        for (const std::string& path : rig.core.Paths())
            matched += lo_pattern_match(("/lumiroute/" + path).c_str(), pattern.c_str());
        std::printf("six groups of 21 empty alternatives by lo_pattern_match over every path: %.2f s (%d matched)\n",
                    WallSeconds() - started, matched);
    }
    return 0;
}

int Amplify(int seconds, int interval_ms) {
    testing::RemoteRig rig;
    std::ostringstream err;
    remote::OscServer server(rig.core, {{0x7F000000, 8}}, std::nullopt, err);
    const std::vector<std::uint8_t> ask = testing::OscEncode({"/lumiroute/state"});
    const remote::Endpoint client{0x7F000001, 9};
    std::size_t in = 0, out = 0, sent = 0;
    // The socket polls after each datagram and at each wake-up: here every millisecond.
    for (int ms = 0; ms < seconds * 1000; ++ms) {
        if (ms % interval_ms == 0) {
            in += ask.size();
            ++sent;
            for (const auto& d : server.Receive(ask, client, rig.clock.Now())) out += d.bytes.size();
        }
        for (const auto& d : server.Poll(rig.clock.Now())) out += d.bytes.size();
        rig.clock.Advance(1);
    }
    std::printf("/lumiroute/state every %d ms for %d s: %zu datagrams, %zu bytes in, %zu bytes out: %.1f times\n",
                interval_ms, seconds, sent, in, out, static_cast<double>(out) / static_cast<double>(in));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "latency";
    if (mode == "latency")
        return Latency(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 25,
                       argc > 4 ? argv[4] : nullptr);
    if (mode == "load") return Load(argc > 2 ? std::atoi(argv[2]) : 10, argc > 3 ? std::atoi(argv[3]) : 20);
    if (mode == "pattern") return Pattern(argc > 2 && std::string(argv[2]) == "liblo");
    if (mode == "amplify") return Amplify(argc > 2 ? std::atoi(argv[2]) : 5, argc > 3 ? std::atoi(argv[3]) : 23);
    std::fprintf(stderr,
                 "usage: %s [latency EVENTS SPACING_MS [RIG_FILE] | load SECONDS CLIENTS | pattern [liblo] | "
                 "amplify SECONDS INTERVAL_MS]\n",
                 argv[0]);
    return 2;
}
