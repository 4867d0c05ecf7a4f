// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/ipv4_interfaces.h"
#include "base/settings.h"
#include "dmx/datagram_port.h"
#include "dmx/dmx_interface.h"
#include "dmx/frame_pacer.h"
#include "dmx/sacn_packet.h"

namespace lumiroute {

// Chooses the output backend from the interface library's own setting, so the
// program's logic never knows which one it drives:
//   unset, "" or "memory"          -> MemoryDmx (no hardware)
//   "artnet"                       -> ArtNetDmx finding its nodes on every interface
//   "artnet@IFACE"                 -> the same on that interface only
//   "artnet:HOST" or "artnet:HOST:PORT" -> ArtNetDmx, UDP port 1..65535 (default 6454)
//   "sacn" (multicast) or "sacn:HOST"   -> SacnDmx
//   "ola"                          -> OlaDmx from its module, where the build has libola
// Anything else gives a FailingDmx that explains itself on every open. Messages from
// the returned interface go to err, which must outlive it.
//
// `seams`, for tests and the fuzzer that feed the setting whatever text they like:
// the network outputs it makes send through its ports (a recording one: no host named
// in the setting is looked up or sent to) and, with its clock, start no thread. All
// else is the outputs' own code.
struct OutputSeams {
    // The port every network output sends through and listens on.
    DatagramPortFactory ports;
    // The interfaces that Art-Net discovery polls on; unset: none.
    InterfaceLister interfaces;
    // Drives the pacing in place of the steady clock and its thread; must outlive the output.
    const PacerClock* clock = nullptr;
    // The sACN source id, so that no CID file is read or written.
    SacnCid sacn_cid{};
};
std::unique_ptr<DmxInterface> CreateDmxInterface(const char* setting, std::ostream& err,
                                                 const OutputSeams* seams = nullptr);

// Same, from `variable` (LUMIROUTE_DMX's value) when it is set and not empty, else from
// the `output` line of the settings, which this declares. What the file says wrongly
// fails every open, like a wrong variable, with a reason that names the file and line;
// a file that cannot be used while the variable wins gets one line on err at once.
std::unique_ptr<DmxInterface> CreateDmxInterfaceFromSettings(const char* variable, Settings& settings,
                                                             std::ostream& err, const OutputSeams* seams = nullptr);

// Same, from the LUMIROUTE_DMX environment variable and `settings` (as read from
// SettingsFilePath()), messages to std::cerr.
std::unique_ptr<DmxInterface> CreateDmxInterfaceFromEnvironment(Settings& settings);

// Stands in for an output that cannot work, so a bad setting shows up as the usual
// "interface not ready" path in the program instead of a crash at start-up.
class FailingDmx : public DmxInterface {
public:
    FailingDmx(std::string reason, std::ostream& err);
    int DmxOpen(int port) override;
    void DmxClose() override {}
    void DmxSetChannel(int, int) override {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
    std::ostream& err_;
};

}  // namespace lumiroute
