#include "dmx/sacn_dmx.h"

#include <arpa/inet.h>

#include <utility>

#include "dmx/sacn_cid.h"

namespace lumiroute {

namespace {

constexpr const char* kLabel = "sACN output";
constexpr int kTerminatedCopies = 3;

sockaddr_in FirstGroup(std::uint16_t udp_port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = SacnMulticastGroup(1);
    a.sin_port = htons(udp_port);
    return a;
}

UdpTransport MakeTransport(const std::string& host, const SacnOptions& options, std::ostream& err, bool unicast) {
    if (unicast) return UdpTransport(host, options.udp_port, kLabel, err);
    return UdpTransport(FirstGroup(options.udp_port), kLabel, err);
}

}  // namespace

SacnDmx::SacnDmx(SacnOptions options) : SacnDmx(std::string(), std::move(options), false) {}

SacnDmx::SacnDmx(std::string host, SacnOptions options) : SacnDmx(std::move(host), std::move(options), true) {}

SacnDmx::SacnDmx(std::string host, SacnOptions options, bool unicast)
    : host_(std::move(host)),
      err_(options.Err()),
      transport_(MakeTransport(host_, options, err_, unicast)),
      packet_out_(std::move(options.packet_out)),
      cid_file_(options.cid_file.empty() ? SacnCidPath() : options.cid_file),
      cid_(options.cid),
      paced_(options.clock, [this](const Universe& frame) { return SendFrame(frame, 0); }) {
    sequence_.fill(options.first_sequence);
    if (options.multicast_interface) transport_.SetMulticastInterface(*options.multicast_interface);
}

SacnDmx::~SacnDmx() { DmxClose(); }

int SacnDmx::DmxOpen(int port) {
    if (port < 1 || port > 3) return 0;
    if (!packet_out_ && !transport_.Open()) return 0;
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
}

void SacnDmx::DmxSetChannel(int channel, int value) { paced_.SetChannel(channel, value); }

void SacnDmx::EndOfEvent() { paced_.EndOfEvent(); }

Handoff SacnDmx::SendFrame(const Universe& frame, std::uint8_t options) {
    const std::uint16_t universe = universe_;
    std::uint8_t& sequence = sequence_[universe - 1];
    const SacnPacket packet = EncodeSacnData({universe, sequence, options, kSacnDefaultPriority}, *cid_, frame);
    if (packet_out_)
        packet_out_(packet);
    else if (!(Multicast() ? transport_.SendTo(packet, SacnMulticastGroup(universe)) : transport_.Send(packet)))
        return Handoff::WouldBlock;  // the retry reuses this number
    ++sequence;                      // wraps 255 -> 0, which receivers expect
    return Handoff::Taken;
}

}  // namespace lumiroute
