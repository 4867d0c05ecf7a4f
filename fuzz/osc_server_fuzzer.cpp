// SPDX-License-Identifier: GPL-3.0-or-later
// One datagram at the OSC remote, first as an endpoint's first datagram and then as a
// proven client's: the remote's own reading, matching and answering, over a program
// made once (the state it is left in carries over, as on a stage). Whatever comes, an
// input may take no more than a bounded CPU time (a pattern or bundle that holds the
// window's thread is a finding, though below libFuzzer's whole-second timeout), an
// unproven endpoint gets back at most its bounded multiple of what it sent, and every
// answer reads back as OSC.

#include <time.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "osc_wire.h"
#include "remote/osc_server.h"
#include "remote_rig.h"

namespace lumiroute::fuzzing {
namespace {

// CPU time of this thread only, so that a loaded machine gives no false findings; well
// above what the worst input takes under the sanitizers.
constexpr std::int64_t kMaxInputNs = 200'000'000;

std::int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::size_t Checked(const std::vector<remote::Datagram>& datagrams) {
    std::size_t bytes = 0;
    for (const remote::Datagram& d : datagrams) {
        if (!testing::OscReadsWhole(d.bytes.data(), d.bytes.size())) Fault("an answer that is no OSC");
        const bool bundle = d.bytes.size() >= 8 && std::string_view(reinterpret_cast<const char*>(d.bytes.data()), 8) ==
                                                       std::string_view("#bundle", 8);
        if (bundle && d.bytes.size() > remote::kMaxDatagram) Fault("an oversized feedback bundle");
        bytes += d.bytes.size();
    }
    return bytes;
}

void Story(const std::uint8_t* data, std::size_t size) {
    static testing::RemoteRig rig;
    std::ostringstream err;
    remote::OscServer server(rig.core, {{0x7F000000, 8}}, std::nullopt, err);
    const remote::Endpoint from{0x7F000001, 9000};
    const std::int64_t started = ThreadCpuNs();

    std::size_t unproven = Checked(server.Receive({data, size}, from, 0));
    for (const remote::OscServer::Millis now : {0, 30, 500, 999, 1500}) unproven += Checked(server.Poll(now));
    if (unproven > remote::kUnprovenAmplification * size)
        Fault("an unproven endpoint got " + std::to_string(unproven) + " bytes for " + std::to_string(size));

    Checked(server.Receive({data, size}, from, 2000));
    for (const remote::OscServer::Millis now : {2000, 2030, 3000}) Checked(server.Poll(now));

    const std::int64_t took = ThreadCpuNs() - started;
    if (took > kMaxInputNs) Fault("one input took " + std::to_string(took / 1'000'000) + " ms of CPU");
    CheckWire(rig.dmx);
    rig.dmx.Clear();
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
