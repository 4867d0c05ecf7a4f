// Any datagrams at the OSC remote, from an allowed client or a stranger, with time
// passing between them: each runs what it names through the event entry, as a click
// would. Whatever comes, nothing on the wire may leave the interface's range, every
// answer must read back as OSC, and the state feed must never miss a change: what it
// reported last for each path is what the window shows.

#include <lo/lo_lowlevel.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "fuzz_support.h"
#include "manual_clock.h"
#include "recording_dmx.h"
#include "remote/osc_server.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::fuzzing {
namespace {

void CheckOsc(const std::uint8_t* data, std::size_t size, int depth = 0) {
    if (depth > 2) Fault("feedback bundles nest");
    if (size >= 16 && std::memcmp(data, "#bundle", 8) == 0) {
        std::size_t at = 16;
        while (at + 4 <= size) {
            const std::size_t n = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                                  (std::size_t{data[at + 2]} << 8) | data[at + 3];
            if (n > size - at - 4) Fault("a bundle element runs past its end");
            CheckOsc(data + at + 4, n, depth + 1);
            at += 4 + n;
        }
        if (at != size) Fault("a bundle with a torn end");
        return;
    }
    std::vector<std::uint8_t> copy(data, data + size);
    int result = 0;
    lo_message m = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (m == nullptr) Fault("an answer that is no OSC message");
    lo_message_free(m);
}

void Story(const std::uint8_t* data, std::size_t size) {
    testing::RecordingDmx dmx;
    testing::ScriptedHost host;
    remote::DeskModal modal;
    remote::ModalTrackingHost tracked(host, modal);
    Program program(dmx, tracked);
    testing::ManualClock clock;
    clock.run_tick = [&](const std::function<void()>& tick) { program.Input(tick); };
    for (const auto& t : program.Window.Timers()) clock.Attach(*t);
    program.Input([&] { program.Initialiesierung(); });
    remote::RemoteCore core(program, modal);
    std::map<std::string, std::vector<remote::Value>> reported;
    for (const remote::Change& c : core.Feed().Snapshot()) reported[c.path] = c.values;
    core.Feed().Listen([&](const remote::Change& c) { reported[c.path] = c.values; });
    std::ostringstream err;
    remote::OscServer server(core, {{0x7F000000, 8}}, std::nullopt, err);

    // Each datagram: a byte for who sends it and how long before, two for its length.
    std::size_t i = 0;
    while (i + 3 <= size) {
        const std::uint8_t head = data[i];
        const std::size_t length = (std::size_t{data[i + 1]} << 8) | data[i + 2];
        i += 3;
        const std::size_t n = std::min(length, size - i);
        clock.Advance((head >> 2) * 7);
        const remote::Endpoint from{(head & 2) ? 0xC0000201U : 0x7F000001U,
                                    static_cast<std::uint16_t>(9000 + (head & 1))};
        for (const auto& d : server.Receive({data + i, n}, from, clock.Now())) CheckOsc(d.bytes.data(), d.bytes.size());
        for (const auto& d : server.Poll(clock.Now())) {
            if (d.bytes.size() > remote::kMaxDatagram) Fault("an oversized feedback datagram");
            CheckOsc(d.bytes.data(), d.bytes.size());
        }
        i += n;
    }
    clock.Advance(3000);
    CheckWire(dmx);
    for (const remote::Change& c : core.Feed().Snapshot())
        if (reported[c.path] != c.values) Fault("the feed missed a change of " + c.path);
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
