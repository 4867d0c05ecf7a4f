// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dmx/universe.h"

namespace lumiroute {

// The Art-Net 4 packets this controller sends and reads, one struct each with its
// fields named as the protocol document names them, in wire order. Every packet starts
// with ID ("Art-Net" and a NUL) and OpCode, which the encoders write and the decoders
// check; multi-byte fields are numbers here, put in the order Art-Net gives each (most
// are high byte first; OpCode, Port and EstaMan low byte first). Encoding and decoding
// are pure functions of the struct and the bytes, in artnet_packet.cpp alone.

inline constexpr std::uint16_t kArtNetProtocolVersion = 14;

// ---- ArtDmx (OpDmx) ----------------------------------------------------------------

inline constexpr std::size_t kArtDmxHeaderSize = 18;
inline constexpr std::size_t kArtDmxPacketSize = kArtDmxHeaderSize + kUniverseSlots;
using ArtDmxPacket = std::array<std::uint8_t, kArtDmxPacketSize>;

struct ArtDmx {
    std::uint16_t prot_ver = kArtNetProtocolVersion;
    std::uint8_t sequence = 0;  // 1..255; 0 tells nodes not to reorder
    std::uint8_t physical = 0;  // the input port the data came from: informational
    std::uint8_t sub_uni = 0;   // the port-address's low byte: Sub-Net and Universe
    std::uint8_t net = 0;       // its top 7 bits
    std::uint16_t length = kUniverseSlots;
    Universe data{};
};

ArtDmxPacket Encode(const ArtDmx& packet);

// One ArtDmx packet carrying a whole universe. port_address is the 15-bit
// Art-Net port-address (Net in bits 8..14, Sub-Net and Universe in bits 0..7); the
// top bit is dropped. sequence 0 tells nodes not to reorder, so senders use 1..255.
ArtDmxPacket EncodeArtDmx(std::uint16_t port_address, std::uint8_t sequence, const Universe& data);

// ---- ArtPoll (OpPoll) --------------------------------------------------------------

inline constexpr std::size_t kArtPollSize = 14;
using ArtPollPacket = std::array<std::uint8_t, kArtPollSize>;

struct ArtPoll {
    std::uint16_t prot_ver = kArtNetProtocolVersion;
    std::uint8_t flags = 0;
    std::uint8_t diag_priority = 0;
};

ArtPollPacket Encode(const ArtPoll& packet);
// Any ArtPoll of at least the original 14 bytes; Art-Net 4's longer ones included.
std::optional<ArtPoll> DecodeArtPoll(std::span<const std::uint8_t> datagram);

// ArtPoll asking every node to answer, and to answer again unasked whenever its
// ports change, so a repatched node shows up before the next poll.
ArtPollPacket EncodeArtPoll();

// Any well-formed ArtPoll of a protocol version we speak, of any length from the
// original 14 bytes on.
bool IsArtPoll(std::span<const std::uint8_t> datagram);

// ---- ArtPollReply (OpPollReply) ----------------------------------------------------

inline constexpr std::size_t kArtPollReplySize = 239;
using ArtPollReplyPacket = std::array<std::uint8_t, kArtPollReplySize>;

struct ArtPollReply {
    in_addr ip_address{};
    std::uint16_t port = 0x1936;
    std::uint16_t vers_info = 0;
    std::uint8_t net_switch = 0;
    std::uint8_t sub_switch = 0;
    std::uint16_t oem = 0;
    std::uint8_t ubea_version = 0;
    std::uint8_t status1 = 0;
    std::uint16_t esta_man = 0;
    std::array<char, 18> short_name{};   // NUL-terminated
    std::array<char, 64> long_name{};    // NUL-terminated
    std::array<char, 64> node_report{};  // NUL-terminated
    std::uint16_t num_ports = 0;
    std::array<std::uint8_t, 4> port_types{};
    std::array<std::uint8_t, 4> good_input{};
    std::array<std::uint8_t, 4> good_output{};
    std::array<std::uint8_t, 4> sw_in{};
    std::array<std::uint8_t, 4> sw_out{};
    std::uint8_t acn_priority = 0;
    std::uint8_t sw_macro = 0;
    std::uint8_t sw_remote = 0;
    std::array<std::uint8_t, 3> spare{};
    std::uint8_t style = 0;
    std::array<std::uint8_t, 6> mac{};
    // Fields that the oldest nodes' 207-byte replies end before: 0 when absent.
    in_addr bind_ip{};
    std::uint8_t bind_index = 0;
    std::uint8_t status2 = 0;
    std::array<std::uint8_t, 4> good_output_b{};
    std::uint8_t status3 = 0;
    std::array<std::uint8_t, 6> default_resp_uid{};
    std::uint16_t user = 0;
    std::uint16_t refresh_rate = 0;
};

ArtPollReplyPacket Encode(const ArtPollReply& packet);
// An ArtPollReply of at least the 207 bytes every Art-Net version sends.
std::optional<ArtPollReply> DecodeArtPollReplyFields(std::span<const std::uint8_t> datagram);

// Until the project registers its own: Art-Net's code for an unregistered product,
// and the first of the ESTA codes kept for prototypes.
inline constexpr std::uint16_t kArtNetOemUnknown = 0x00FF;
inline constexpr std::uint16_t kEstaPrototype = 0x7FF0;

// How this controller describes one of its ports to a poller.
struct ArtControllerPort {
    in_addr ip{};                    // the address the poller reaches us at
    std::uint16_t port_address = 0;  // 15 bits
    bool sending = false;            // data went out since the port opened
    std::uint8_t bind_index = 1;     // 1 for the first (or only) port
    unsigned reply_count = 0;        // shown in the node report; rises per reply
};

// The ArtPollReply of a controller with one port that puts DMX onto the network.
ArtPollReplyPacket EncodeArtPollReply(const ArtControllerPort& port);

// What a discovery needs from a node's ArtPollReply.
struct ArtNodeReply {
    in_addr ip{};                 // where the node takes its ArtDmx
    std::uint8_t bind_index = 1;  // 0 and 1 both mean the node's root
    // The port-addresses its ports output from the network, in port order.
    std::vector<std::uint16_t> outputs;
    std::string short_name;
};

// Reads an ArtPollReply of at least the 207 bytes every Art-Net version sends;
// nothing for anything else. A zero IP field is taken from `source`.
std::optional<ArtNodeReply> DecodeArtPollReply(std::span<const std::uint8_t> datagram, in_addr source);

}  // namespace lumiroute
