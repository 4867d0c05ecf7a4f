#include "dmx/artnet_packet.h"

#include <algorithm>

namespace lumiroute {

ArtDmxPacket EncodeArtDmx(std::uint16_t port_address, std::uint8_t sequence, const Universe& data) {
    ArtDmxPacket p{};
    constexpr char kId[] = "Art-Net";  // sent with its NUL
    std::copy(std::begin(kId), std::end(kId), p.begin());
    p[8] = 0x00;  // OpDmx 0x5000, low byte first
    p[9] = 0x50;
    p[10] = 0x00;  // protocol version 14, high byte first
    p[11] = 0x0E;
    p[12] = sequence;
    p[13] = 0;  // physical input port: informational only, we have one
    p[14] = static_cast<std::uint8_t>(port_address & 0xFF);
    p[15] = static_cast<std::uint8_t>((port_address >> 8) & 0x7F);
    p[16] = kUniverseSlots >> 8;  // length, high byte first
    p[17] = kUniverseSlots & 0xFF;
    std::copy(data.begin(), data.end(), p.begin() + kArtDmxHeaderSize);
    return p;
}

}  // namespace lumiroute
