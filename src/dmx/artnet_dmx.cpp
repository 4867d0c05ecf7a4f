#include "dmx/artnet_dmx.h"

#include <utility>

namespace lumiroute {

namespace {

constexpr const char* kLabel = "Art-Net output";

std::uint8_t ValidSequence(std::uint8_t s) { return s == 0 ? 1 : s; }

}  // namespace

ArtNetDmx::ArtNetDmx(const sockaddr_in& destination, ArtNetOptions options)
    : transport_(destination, kLabel, options.Err()),
      packet_out_(std::move(options.packet_out)),
      sequence_(ValidSequence(options.first_sequence)),
      paced_(options.clock, [this](const Universe& frame) { return SendFrame(frame); }) {}

ArtNetDmx::ArtNetDmx(std::string host, std::uint16_t udp_port, ArtNetOptions options)
    : transport_(std::move(host), udp_port, kLabel, options.Err()),
      packet_out_(std::move(options.packet_out)),
      sequence_(ValidSequence(options.first_sequence)),
      paced_(options.clock, [this](const Universe& frame) { return SendFrame(frame); }) {}

ArtNetDmx::~ArtNetDmx() = default;

int ArtNetDmx::DmxOpen(int port) {
    if (port < 1 || port > 3) return 0;
    if (!packet_out_ && !transport_.Open()) return 0;
    port_address_ = static_cast<std::uint16_t>(port - 1);
    paced_.Open();
    return 1;
}

void ArtNetDmx::DmxClose() { paced_.Close(); }

void ArtNetDmx::DmxSetChannel(int channel, int value) { paced_.SetChannel(channel, value); }

void ArtNetDmx::EndOfEvent() { paced_.EndOfEvent(); }

Handoff ArtNetDmx::SendFrame(const Universe& frame) {
    const ArtDmxPacket packet = EncodeArtDmx(port_address_, sequence_, frame);
    if (packet_out_)
        packet_out_(packet);
    else if (!transport_.Send(packet))
        return Handoff::WouldBlock;  // the retry reuses this number
    sequence_ = sequence_ == 255 ? 1 : static_cast<std::uint8_t>(sequence_ + 1);
    return Handoff::Taken;
}

}  // namespace lumiroute
