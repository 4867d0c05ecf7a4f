// SPDX-License-Identifier: GPL-3.0-or-later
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

// The E1.31 packets this sender makes, one struct each with its fields named as the
// standard names them, in wire order; every number goes high byte first. Each layer's
// Flags and Length is not a field here: the encoder works it out, since every layer
// runs to the end of the packet. Encoding is a pure function of the struct, in
// sacn_packet.cpp alone.

inline constexpr std::uint32_t kVectorRootE131Data = 0x00000004;
inline constexpr std::uint32_t kVectorRootE131Extended = 0x00000008;
inline constexpr std::uint32_t kVectorE131DataPacket = 0x00000002;
inline constexpr std::uint32_t kVectorE131ExtendedDiscovery = 0x00000002;
inline constexpr std::uint32_t kVectorUniverseDiscoveryUniverseList = 0x00000001;
inline constexpr std::uint8_t kVectorDmpSetProperty = 0x02;

// The root layer every packet starts with.
struct SacnRootLayer {
    std::uint16_t preamble_size = 0x0010;
    std::uint16_t post_amble_size = 0;
    std::array<std::uint8_t, 12> acn_packet_identifier = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    std::uint32_t vector = kVectorRootE131Data;
    SacnCid cid{};
};

// A data packet: root layer, framing layer, DMP layer.
struct SacnDataPacket {
    SacnRootLayer root;
    // Framing layer
    std::uint32_t framing_vector = kVectorE131DataPacket;
    std::array<char, 64> source_name{};  // UTF-8, NUL-terminated
    std::uint8_t priority = kSacnDefaultPriority;
    std::uint16_t synchronization_address = 0;  // 0: not synchronised
    std::uint8_t sequence_number = 0;
    std::uint8_t options = 0;
    std::uint16_t universe = 1;
    // DMP layer
    std::uint8_t dmp_vector = kVectorDmpSetProperty;
    std::uint8_t address_type_and_data_type = 0xA1;
    std::uint16_t first_property_address = 0;
    std::uint16_t address_increment = 1;
    std::uint16_t property_value_count = kUniverseSlots + 1;
    // Property values: the START Code, then the universe's slots.
    std::uint8_t start_code = 0;
    Universe property_values{};
};

SacnPacket Encode(const SacnDataPacket& packet);

// A universe discovery packet: root layer, framing layer, universe discovery layer.
struct SacnDiscoveryPacket {
    SacnRootLayer root{.vector = kVectorRootE131Extended};
    // Framing layer
    std::uint32_t framing_vector = kVectorE131ExtendedDiscovery;
    std::array<char, 64> source_name{};
    std::uint32_t reserved = 0;
    // Universe discovery layer
    std::uint32_t discovery_vector = kVectorUniverseDiscoveryUniverseList;
    std::uint8_t page = 0;
    std::uint8_t last_page = 0;
    std::vector<std::uint16_t> list_of_universes;  // sorted
};

std::vector<std::uint8_t> Encode(const SacnDiscoveryPacket& packet);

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
