#include "dmx/artnet_packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumiroute {

namespace {

constexpr char kId[] = "Art-Net";  // sent with its NUL
constexpr std::uint16_t kOpPoll = 0x2000;
constexpr std::uint16_t kOpPollReply = 0x2100;
constexpr std::uint16_t kProtocolVersion = 14;
constexpr std::size_t kMinimumPollReply = 207;  // what the oldest nodes send

template <typename Packet>
void PutHeader(Packet& p, std::uint16_t op_code) {
    std::copy(std::begin(kId), std::end(kId), p.begin());
    p[8] = static_cast<std::uint8_t>(op_code & 0xFF);  // low byte first
    p[9] = static_cast<std::uint8_t>(op_code >> 8);
}

bool HasHeader(std::span<const std::uint8_t> d, std::uint16_t op_code) {
    return d.size() >= 10 && std::equal(std::begin(kId), std::end(kId), d.begin()) && d[8] == (op_code & 0xFF) &&
           d[9] == (op_code >> 8);
}

// Copies text into a fixed, NUL-padded field, always leaving its last byte NUL.
template <std::size_t N>
void PutText(ArtPollReplyPacket& p, std::size_t at, const char (&text)[N], std::size_t field) {
    std::memcpy(p.data() + at, text, std::min(N - 1, field - 1));
}

}  // namespace

ArtDmxPacket EncodeArtDmx(std::uint16_t port_address, std::uint8_t sequence, const Universe& data) {
    ArtDmxPacket p{};
    PutHeader(p, 0x5000);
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

ArtPollPacket EncodeArtPoll() {
    ArtPollPacket p{};
    PutHeader(p, kOpPoll);
    p[10] = kProtocolVersion >> 8;  // high byte first
    p[11] = kProtocolVersion & 0xFF;
    p[12] = 0x02;  // Flags: reply again unasked when something changes
    p[13] = 0x00;  // DiagPriority: we ask for no diagnostics
    return p;
}

bool IsArtPoll(std::span<const std::uint8_t> d) {
    return d.size() >= kArtPollSize && HasHeader(d, kOpPoll) && ((d[10] << 8) | d[11]) >= kProtocolVersion;
}

ArtPollReplyPacket EncodeArtPollReply(const ArtControllerPort& port) {
    ArtPollReplyPacket p{};
    PutHeader(p, kOpPollReply);
    std::memcpy(p.data() + 10, &port.ip, 4);  // network order, as on the wire
    p[14] = 0x36;                             // UDP port 0x1936, low byte first
    p[15] = 0x19;
    p[16] = 0;  // VersInfo: our first firmware of this reply
    p[17] = 1;
    p[18] = static_cast<std::uint8_t>((port.port_address >> 8) & 0x7F);  // NetSwitch
    p[19] = static_cast<std::uint8_t>((port.port_address >> 4) & 0x0F);  // SubSwitch
    p[20] = kArtNetOemUnknown >> 8;                                      // OEM, high byte first
    p[21] = kArtNetOemUnknown & 0xFF;
    p[22] = 0;                      // no UBEA
    p[23] = 0xD0;                   // Status1: indicators normal; port-address set locally (the menu)
    p[24] = kEstaPrototype & 0xFF;  // ESTA code, low byte first
    p[25] = kEstaPrototype >> 8;
    PutText(p, 26, "Lumiroute", 18);
    PutText(p, 44, "Lumiroute DMX-512 scanner controller", 64);
    char report[64] = {};
    // NOLINTNEXTLINE(cert-err33-c): at most 30 characters, so never cut short, and no way to fail
    std::snprintf(report, sizeof report, "#0001 [%04u] Lumiroute %s", port.reply_count % 10000,
                  port.sending ? "sending" : "ready");
    std::memcpy(p.data() + 108, report, sizeof report - 1);
    p[172] = 0;  // NumPorts, high byte first: one
    p[173] = 1;
    p[174] = 0x40;                                                 // PortTypes[0]: DMX-512 input onto the network
    p[178] = port.sending ? 0x80 : 0x00;                           // GoodInput[0]: data received
    p[186] = static_cast<std::uint8_t>(port.port_address & 0x0F);  // SwIn[0]
    p[200] = 0x01;                                                 // Style: StController
    std::memcpy(p.data() + 207, &port.ip, 4);                      // BindIp
    p[211] = port.bind_index;
    p[212] = 0x08;  // Status2: 15-bit port-addresses
    return p;
}

std::optional<ArtNodeReply> DecodeArtPollReply(std::span<const std::uint8_t> d, in_addr source) {
    if (d.size() < kMinimumPollReply || !HasHeader(d, kOpPollReply)) return std::nullopt;
    ArtNodeReply reply;
    std::memcpy(&reply.ip, d.data() + 10, 4);
    if (reply.ip.s_addr == 0) reply.ip = source;
    if (d.size() > 211 && d[211] > 1) reply.bind_index = d[211];
    const std::uint16_t top = static_cast<std::uint16_t>(((d[18] & 0x7F) << 8) | ((d[19] & 0x0F) << 4));
    const int ports = std::min<int>(d[173], 4);
    for (int i = 0; i < ports; ++i)
        if (d[174 + i] & 0x80) reply.outputs.push_back(static_cast<std::uint16_t>(top | (d[190 + i] & 0x0F)));
    const auto name = reinterpret_cast<const char*>(d.data() + 26);
    reply.short_name.assign(name, strnlen(name, 18));
    return reply;
}

}  // namespace lumiroute
