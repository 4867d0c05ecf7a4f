// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as the output setting, as LUMIROUTE_DMX or in the settings file,
// through the program's start (which opens the output), one event and the end (which
// closes it). The network outputs run their own code with a recording port in place
// of the socket: every datagram lands in a list here, so no host that an input names is
// ever looked up or sent to. An output that opens must carry the event's frame; one
// that cannot must say so with the program's warning.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dmx/artnet_dmx.h"
#include "dmx/dmx_library.h"
#include "dmx/sacn_dmx.h"
#include "fuzz_support.h"
#include "network_doubles.h"
#include "recording_port.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::fuzzing {
namespace {

using Datagram = testing::RecordingNetwork::Datagram;

// The value the event below puts on channel 5 (colour), and where the two wire formats
// carry that channel.
constexpr int kEventValue = 36;
constexpr std::size_t kArtNetColourAt = kArtDmxHeaderSize + 4;
constexpr std::size_t kSacnColourAt = kSacnHeaderSize + 4;

void Run(const char* variable, const std::filesystem::path& file) {
    testing::RecordingNetwork network;
    testing::ManualPacerClock clock;
    OutputSeams seams;
    seams.ports = network.Ports();
    seams.interfaces = [] {
        Ipv4Interface i;
        i.name = "fuzz0";
        i.address.s_addr = htonl(0xC0000201);    // 192.0.2.1
        i.netmask.s_addr = htonl(0xFFFFFF00);    // /24
        i.broadcast.s_addr = htonl(0xC00002FF);  // 192.0.2.255
        return std::vector<Ipv4Interface>{i};
    };
    seams.clock = &clock;
    seams.sacn_cid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    std::ostringstream err;
    Settings settings = Settings::Read(file);
    const std::unique_ptr<DmxInterface> dmx = CreateDmxInterfaceFromSettings(variable, settings, err, &seams);
    if (!dmx) Fault("no output made");
    testing::ScriptedHost host;
    Program program(*dmx, host);
    program.Input([&] { program.Initialiesierung(); });
    const bool opened = program.Window.Get<MenuItem>("Stop1").Enabled();
    if (!opened && host.Count("warning: Druckerport nicht vorhanden!") != 1)
        Fault("an output that did not open gave no warning");
    if (!opened && err.str().empty()) Fault("an output that did not open gave no reason");

    program.Input([&] { program.Window.Get<SpeedButton>("VFarbe3").Click(); });
    clock.Advance(std::chrono::seconds(1));
    auto* artnet = dynamic_cast<ArtNetDmx*>(dmx.get());
    auto* sacn = dynamic_cast<SacnDmx*>(dmx.get());
    if (artnet) artnet->Poll();
    if (sacn) sacn->Poll();

    // Discovery has no node that asked for the universe, so it sends polls only.
    if (opened && ((artnet && !artnet->Discovering()) || sacn)) {
        const std::size_t size = artnet ? kArtDmxPacketSize : kSacnPacketSize;
        const std::size_t at = artnet ? kArtNetColourAt : kSacnColourAt;
        const std::vector<Datagram> sent = network.Sent();
        const Datagram* frame = nullptr;
        for (const auto& d : sent)
            if (d.bytes.size() == size) frame = &d;
        if (!frame) Fault("an open output sent no frame");
        if (frame->bytes[at] != kEventValue) Fault("the event's frame did not reach the output");
    }
    program.FormDestroy();
}

}  // namespace
}  // namespace lumiroute::fuzzing

// The first byte chooses where the rest goes, one program per input: '0' (and every
// third byte value) LUMIROUTE_DMX, '1' the settings file as it is, '2' the value of an
// output line of it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumiroute::fuzzing;
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::filesystem::path file = ScratchFolder() + "/lumiroute.conf";
    Guarded([&] {
        switch (data[0] % 3) {
            case 0:
                // An environment variable ends at its first NUL; an empty one leaves the
                // choice to the file, which is not there.
                std::filesystem::remove(file);
                Run(text.c_str(), file);
                break;
            case 1:
                std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
                Run(nullptr, file);
                break;
            default:
                std::ofstream(file, std::ios::binary | std::ios::trunc)
                    << "output = " << text.substr(0, text.find('\n'));
                Run(nullptr, file);
                break;
        }
    });
    return 0;
}
