#include "dmx/sacn_packet.h"

#include <algorithm>

namespace lumiroute {

namespace {

constexpr char kSourceName[] = "Lumiroute";
constexpr std::size_t kSourceNameSize = 64;

// Offsets of the three nested PDUs; each one's length runs to the end of the packet.
constexpr std::size_t kRootPdu = 16;
constexpr std::size_t kFramingPdu = 38;
constexpr std::size_t kDmpPdu = 115;

void Put16(SacnPacket& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v >> 8);
    p[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

void Put32(SacnPacket& p, std::size_t at, std::uint32_t v) {
    Put16(p, at, static_cast<std::uint16_t>(v >> 16));
    Put16(p, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Flags 0x7 (length in this field, vector, header and data all present) over a 12-bit
// length that counts this field itself.
void PutFlagsAndLength(SacnPacket& p, std::size_t pdu) {
    Put16(p, pdu, static_cast<std::uint16_t>(0x7000 | ((kSacnPacketSize - pdu) & 0x0FFF)));
}

}  // namespace

SacnPacket EncodeSacnData(const SacnFrame& frame, const SacnCid& cid, const Universe& data) {
    SacnPacket p{};
    // Root layer
    Put16(p, 0, 0x0010);  // preamble size
    Put16(p, 2, 0x0000);  // postamble size
    constexpr std::uint8_t kAcnId[12] = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
    std::copy(std::begin(kAcnId), std::end(kAcnId), p.begin() + 4);
    PutFlagsAndLength(p, kRootPdu);
    Put32(p, 18, 0x00000004);  // E1.31 data
    std::copy(cid.begin(), cid.end(), p.begin() + 22);

    // Framing layer
    PutFlagsAndLength(p, kFramingPdu);
    Put32(p, 40, 0x00000002);  // data packet
    static_assert(sizeof kSourceName <= kSourceNameSize);
    std::copy(std::begin(kSourceName), std::end(kSourceName), p.begin() + 44);  // rest stays NUL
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

}  // namespace lumiroute
