#include "dmx/sacn_packet.h"

#include <algorithm>
#include <iterator>

namespace lumiroute {

namespace {

constexpr char kSourceName[] = "Lumiroute";
constexpr std::size_t kSourceNameSize = 64;

// Offsets of the three nested PDUs; each one's length runs to the end of the packet.
constexpr std::size_t kRootPdu = 16;
constexpr std::size_t kFramingPdu = 38;
constexpr std::size_t kDmpPdu = 115;

// Offsets in a discovery packet; the root layer is the data packet's.
constexpr std::size_t kDiscoveryPdu = 112;

void Put16(std::span<std::uint8_t> p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

void Put32(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v) {
    Put16(p, at, static_cast<std::uint16_t>(v >> 16));
    Put16(p, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Flags 0x7 (length in this field, vector, header and data all present) over a 12-bit
// length that counts this field itself.
void PutFlagsAndLength(std::span<std::uint8_t> p, std::size_t pdu) {
    Put16(p, pdu, static_cast<std::uint16_t>(0x7000 | ((p.size() - pdu) & 0x0FFF)));
}

// The root layer and the framing layer's vector and source name, which every packet
// this sender makes shares.
void PutRootAndSource(std::span<std::uint8_t> p, std::uint32_t root_vector, const SacnCid& cid,
                      std::uint32_t framing_vector) {
    Put16(p, 0, 0x0010);  // preamble size
    Put16(p, 2, 0x0000);  // postamble size
    constexpr std::uint8_t kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    std::copy(std::begin(kAcnId), std::end(kAcnId), p.begin() + 4);
    PutFlagsAndLength(p, kRootPdu);
    Put32(p, 18, root_vector);
    std::copy(cid.begin(), cid.end(), p.begin() + 22);

    PutFlagsAndLength(p, kFramingPdu);
    Put32(p, 40, framing_vector);
    static_assert(sizeof kSourceName <= kSourceNameSize);
    std::copy(std::begin(kSourceName), std::end(kSourceName), p.begin() + 44);  // rest stays NUL
}

}  // namespace

SacnPacket EncodeSacnData(const SacnFrame& frame, const SacnCid& cid, const Universe& data) {
    SacnPacket p{};
    PutRootAndSource(p, 0x00000004, cid, 0x00000002);  // E1.31 data, data packet
    p[108] = frame.priority;
    Put16(p, 109, 0);  // synchronisation address: none
    p[111] = frame.sequence;
    p[112] = frame.options;
    Put16(p, 113, frame.universe);

    // DMP layer
    PutFlagsAndLength(p, kDmpPdu);
    p[117] = 0x02;                      // set property
    p[118] = 0xA1;                      // address and data type
    Put16(p, 119, 0);                   // first property address
    Put16(p, 121, 1);                   // address increment
    Put16(p, 123, kUniverseSlots + 1);  // start code and slots
    p[125] = 0;                         // start code: dimmer data
    std::copy(data.begin(), data.end(), p.begin() + kSacnHeaderSize);
    return p;
}

in_addr SacnMulticastGroup(std::uint16_t universe) {
    in_addr a{};
    a.s_addr = htonl((239u << 24) | (255u << 16) | universe);
    return a;
}

in_addr SacnDiscoveryGroup() { return SacnMulticastGroup(64214); }  // 239.255.250.214

std::vector<std::vector<std::uint8_t>> EncodeSacnDiscovery(const SacnCid& cid,
                                                           std::span<const std::uint16_t> universes) {
    // Receivers may search the list, so it must be in order and free of repeats.
    std::vector<std::uint16_t> sorted(universes.begin(), universes.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    const std::size_t pages =
        std::max<std::size_t>(1, (sorted.size() + kSacnUniversesPerDiscoveryPage - 1) / kSacnUniversesPerDiscoveryPage);
    std::vector<std::vector<std::uint8_t>> packets;
    for (std::size_t page = 0; page < pages; ++page) {
        const auto first = sorted.begin() +
                           static_cast<std::ptrdiff_t>(std::min(sorted.size(), page * kSacnUniversesPerDiscoveryPage));
        const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(sorted.size(), (page + 1) * kSacnUniversesPerDiscoveryPage));
        std::vector<std::uint8_t> p(kSacnDiscoveryHeaderSize + 2 * static_cast<std::size_t>(last - first), 0);
        PutRootAndSource(p, 0x00000008, cid, 0x00000002);  // E1.31 extended, universe discovery
        // 108..111 reserved, left 0
        PutFlagsAndLength(p, kDiscoveryPdu);
        Put32(p, 114, 0x00000001);  // universe list
        p[118] = static_cast<std::uint8_t>(page);
        p[119] = static_cast<std::uint8_t>(pages - 1);
        std::size_t at = kSacnDiscoveryHeaderSize;
        for (auto u = first; u != last; ++u, at += 2) Put16(p, at, *u);
        packets.push_back(std::move(p));
    }
    return packets;
}

}  // namespace lumiroute
