#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dmx/universe.h"

namespace lumiroute {

inline constexpr std::size_t kArtDmxHeaderSize = 18;
inline constexpr std::size_t kArtDmxPacketSize = kArtDmxHeaderSize + kUniverseSlots;
using ArtDmxPacket = std::array<std::uint8_t, kArtDmxPacketSize>;

// One ArtDmx (OpDmx) packet carrying a whole universe. port_address is the 15-bit
// Art-Net port-address (Net in bits 8..14, Sub-Net and Universe in bits 0..7); the
// top bit is dropped. sequence 0 tells nodes not to reorder, so senders use 1..255.
ArtDmxPacket EncodeArtDmx(std::uint16_t port_address, std::uint8_t sequence, const Universe& data);

}  // namespace lumiroute
