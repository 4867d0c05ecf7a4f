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

inline constexpr std::size_t kArtDmxHeaderSize = 18;
inline constexpr std::size_t kArtDmxPacketSize = kArtDmxHeaderSize + kUniverseSlots;
using ArtDmxPacket = std::array<std::uint8_t, kArtDmxPacketSize>;

// One ArtDmx (OpDmx) packet carrying a whole universe. port_address is the 15-bit
// Art-Net port-address (Net in bits 8..14, Sub-Net and Universe in bits 0..7); the
// top bit is dropped. sequence 0 tells nodes not to reorder, so senders use 1..255.
ArtDmxPacket EncodeArtDmx(std::uint16_t port_address, std::uint8_t sequence, const Universe& data);

// ---- Discovery -------------------------------------------------------------------

inline constexpr std::size_t kArtPollSize = 14;
using ArtPollPacket = std::array<std::uint8_t, kArtPollSize>;

// ArtPoll asking every node to answer, and to answer again unasked whenever its
// ports change, so a repatched node shows up before the next poll.
ArtPollPacket EncodeArtPoll();

// Any well-formed ArtPoll, of any length from the original 14 bytes on.
bool IsArtPoll(std::span<const std::uint8_t> datagram);

inline constexpr std::size_t kArtPollReplySize = 239;
using ArtPollReplyPacket = std::array<std::uint8_t, kArtPollReplySize>;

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
