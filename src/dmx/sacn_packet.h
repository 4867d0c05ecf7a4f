#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dmx/universe.h"

namespace lumiroute {

// Component identifier: names this sender to receivers, which keep one stream per CID
// and universe. A UUID, stored in network byte order.
using SacnCid = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kSacnHeaderSize = 126;  // up to and including the start code
inline constexpr std::size_t kSacnPacketSize = kSacnHeaderSize + kUniverseSlots;
using SacnPacket = std::array<std::uint8_t, kSacnPacketSize>;

inline constexpr std::uint8_t kSacnDefaultPriority = 100;
// Options bit that tells receivers this source is gone, so they release the universe
// at once instead of holding the last look until their timeout.
inline constexpr std::uint8_t kSacnStreamTerminated = 0x40;

struct SacnFrame {
    std::uint16_t universe = 1;  // 1..63999
    std::uint8_t sequence = 0;
    std::uint8_t options = 0;
    std::uint8_t priority = kSacnDefaultPriority;
};

// One E1.31 data packet carrying a whole universe with start code 0, sent as
// "Lumiroute", without synchronisation.
SacnPacket EncodeSacnData(const SacnFrame& frame, const SacnCid& cid, const Universe& data);

// The multicast group receivers of a universe join: 239.255.<high byte>.<low byte>.
in_addr SacnMulticastGroup(std::uint16_t universe);

// Universe discovery: a multicast source tells consoles and visualisers which
// universes it sends, so they can offer them without the user typing numbers in.
// Packets go to this group (at the sACN port) every kSacnDiscoveryInterval.
inline constexpr std::size_t kSacnDiscoveryHeaderSize = 120;  // up to the universe list
inline constexpr std::size_t kSacnUniversesPerDiscoveryPage = 512;
in_addr SacnDiscoveryGroup();

// The discovery packets that list `universes`: sorted, each once, in pages of up to
// kSacnUniversesPerDiscoveryPage, each page naming its number and the last one. An
// empty list still makes one (empty) page.
std::vector<std::vector<std::uint8_t>> EncodeSacnDiscovery(const SacnCid& cid,
                                                           std::span<const std::uint16_t> universes);

}  // namespace lumiroute
