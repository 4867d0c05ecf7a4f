// The OSC remote's figures.
//
// latency: an OSC message for a colour, handed to the remote as the socket hands it,
//   to its ArtDmx packet's arrival on 127.0.0.1 (kernel receive stamp), side by side
//   with the same colour change made by a window event (a click through the event
//   entry), alternating, so both see the same machine.
// load: 20 subscribed clients while a scene plays 10 ms steps, on the program's own
//   timers driven for a number of seconds by a manual clock: the CPU time the feedback
//   adds over the same run without clients, and the datagrams each client gets a second.
//
//   osc_bench [latency EVENTS SPACING_MS | load SECONDS CLIENTS]

#include <lo/lo_lowlevel.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "manual_clock.h"
#include "null_host.h"
#include "recording_dmx.h"
#include "remote/osc_server.h"
#include "shell/program.h"
#include "stamped_receiver.h"

namespace {

using namespace lumiroute;

std::vector<std::uint8_t> Message(const char* path, int value) {
    lo_message m = lo_message_new();
    lo_message_add_int32(m, value);
    std::size_t size = 0;
    void* data = lo_message_serialise(m, path, nullptr, &size);
    lo_message_free(m);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);  // NOLINT(cppcoreguidelines-no-malloc)
    return out;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int Latency(int events, int spacing_ms) {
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
    std::printf("OSC colour message -> ArtDmx arrival on 127.0.0.1, %d ms apart, %d lost\n", spacing_ms, lost);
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
        testing::RecordingDmx dmx;
        bench::NullHost host;
        remote::DeskModal modal;
        remote::ModalTrackingHost tracked(host, modal);
        Program program(dmx, tracked);
        testing::ManualClock clock;
        clock.run_tick = [&](const std::function<void()>& tick) { program.Input(tick); };
        for (const auto& t : program.Window.Timers()) clock.Attach(*t);
        program.Input([&] { program.Initialiesierung(); });
        // Scene 1: ten steps of 10 ms, each with another colour and pan.
        for (int step = 1; step <= 10; ++step) {
            program.Show.Set(plTime, step, 1, 10);
            for (int plane = plPan; plane <= plEffect; ++plane) program.Show.Set(plane, step, 1, 128);
            program.Show.Set(plColor, step, 1, step * 12);
            program.Show.Set(plPan, step, 1, step * 20);
        }
        program.Show.Set(plSteps, 1, 1, 10);
        remote::RemoteCore core(program, modal);
        std::ostringstream err;
        remote::OscServer server(core, {{0x7F000000, 8}}, std::nullopt, err);
        Run r;
        for (int c = 0; c < n; ++c) {
            const auto port = static_cast<std::uint16_t>(10000 + c);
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

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "latency";
    if (mode == "latency") return Latency(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 25);
    if (mode == "load") return Load(argc > 2 ? std::atoi(argv[2]) : 10, argc > 3 ? std::atoi(argv[3]) : 20);
    std::fprintf(stderr, "usage: %s [latency EVENTS SPACING_MS | load SECONDS CLIENTS]\n", argv[0]);
    return 2;
}
