// SPDX-License-Identifier: GPL-3.0-or-later
// Any datagrams at the OSC remote, from an allowed client or a stranger, with time
// passing between them: each runs what it names through the event entry, as a click
// would. Whatever comes, nothing on the wire may leave the interface's range, every
// answer must read back as OSC, and the state feed must never miss a change: what it
// reported last for each path is what the window shows.

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "osc_wire.h"
#include "remote/osc_server.h"
#include "remote_rig.h"

namespace lumiroute::fuzzing {
namespace {

void CheckOsc(const std::uint8_t* data, std::size_t size) {
    if (!testing::OscReadsWhole(data, size)) Fault("an answer that is no OSC, or a bundle with a torn element");
}

void Story(const std::uint8_t* data, std::size_t size) {
    testing::RemoteRig rig;
    auto& core = rig.core;
    auto& clock = rig.clock;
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
    CheckWire(rig.dmx);
    for (const remote::Change& c : core.Feed().Snapshot())
        if (reported[c.path] != c.values) Fault("the feed missed a change of " + c.path);
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
