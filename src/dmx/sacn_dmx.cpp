// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/sacn_dmx.h"

#include <arpa/inet.h>

#include <utility>

#include "base/ipv4.h"
#include "dmx/sacn_cid.h"
#include "dmx/udp_transport.h"

namespace lumiroute {

namespace {

constexpr const char* kLabel = "sACN output";
constexpr int kTerminatedCopies = 3;

// Unicast sends to the host; multicast names a group per frame, so its own
// destination is only the first group's.
std::unique_ptr<DatagramPort> MakePort(const std::string& host, const SacnOptions& options, bool unicast) {
    DatagramPortSetup setup;
    setup.host = unicast ? host : Ipv4Text(SacnMulticastGroup(1));
    setup.port = options.udp_port;
    setup.label = kLabel;
    setup.err = &options.Err();
    setup.multicast_interface = options.multicast_interface;
    return options.ports ? options.ports(setup) : MakeUdpTransport(setup);
}

}  // namespace

SacnDmx::SacnDmx(const SacnOptions& options) : SacnDmx(std::string(), options, false) {}

SacnDmx::SacnDmx(std::string host, const SacnOptions& options) : SacnDmx(std::move(host), options, true) {}

SacnDmx::SacnDmx(std::string host, const SacnOptions& options, bool unicast)
    : host_(std::move(host)),
      err_(options.Err()),
      port_(MakePort(host_, options, unicast)),
      cid_file_(options.cid_file.empty() ? SacnCidPath() : options.cid_file),
      cid_(options.cid),
      clock_(options.clock ? *options.clock : steady_clock_),
      paced_(options.clock, [this](const Universe& frame) { return SendFrame(frame, 0); }) {
    sequence_.fill(options.first_sequence);
}

SacnDmx::~SacnDmx() { SacnDmx::DmxClose(); }

int SacnDmx::DmxOpen(int port) {
    if (port < 1 || port > 3) return 0;
    if (!port_->Open()) return 0;
    if (!cid_) cid_ = InstallationCid(cid_file_, err_);
    universe_ = static_cast<std::uint16_t>(port);
    open_ = true;
    paced_.Open();
    return 1;
}

void SacnDmx::DmxClose() {
    paced_.Close();
    if (!open_) return;
    open_ = false;
    // The pacer is closed, so nothing else sends now; the last frame is the last state
    // set, sent or still waiting for the rate limit.
    const Universe last = paced_.LastFrame();
    for (int i = 0; i < kTerminatedCopies; ++i) SendFrame(last, kSacnStreamTerminated);
    announced_ = 0;
}

void SacnDmx::DmxSetChannel(int channel, int value) { paced_.SetChannel(channel, value); }

void SacnDmx::EndOfEvent() { paced_.EndOfEvent(); }

Handoff SacnDmx::SendFrame(const Universe& frame, std::uint8_t options) {
    const std::uint16_t universe = universe_;
    std::uint8_t& sequence = sequence_[universe - 1];
    const SacnPacket packet = EncodeSacnData({universe, sequence, options, kSacnDefaultPriority}, *cid_, frame);
    if (!Send(packet, SacnMulticastGroup(universe))) return Handoff::WouldBlock;  // the retry reuses this number
    ++sequence;  // wraps 255 -> 0, which receivers expect
    if (options == 0) AnnounceIfDue(universe);
    return Handoff::Taken;
}

void SacnDmx::AnnounceIfDue(std::uint16_t universe) {
    if (!Multicast()) return;
    const PacerClock::time_point now = clock_.Now();
    const bool fresh = universe != announced_;
    if (!fresh && now < announce_due_) return;
    const std::uint16_t open[] = {universe};
    for (const auto& packet : EncodeSacnDiscovery(*cid_, open))
        if (!Send(packet, SacnDiscoveryGroup())) return;  // a full buffer: the next frame tries again
    // Due on a fixed grid, so riding on frames makes single gaps vary by up to a
    // keep-alive but never drifts; after a long gap the grid starts again from now.
    announce_due_ = fresh || now - announce_due_ >= kSacnDiscoveryInterval ? now + kSacnDiscoveryInterval
                                                                           : announce_due_ + kSacnDiscoveryInterval;
    announced_ = universe;
}

bool SacnDmx::Send(std::span<const std::uint8_t> packet, in_addr multicast_group) {
    return Multicast() ? port_->SendTo(packet, multicast_group) : port_->Send(packet);
}

}  // namespace lumiroute
