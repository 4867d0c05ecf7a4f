// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/artnet_packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace lumiroute {

namespace {

constexpr std::array<std::uint8_t, 8> kId = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
constexpr std::uint16_t kOpPoll = 0x2000;
constexpr std::uint16_t kOpPollReply = 0x2100;
constexpr std::uint16_t kOpDmx = 0x5000;
constexpr std::size_t kMinimumPollReply = 207;  // what the oldest nodes send

// Each packet's layout is written once, as a list of its fields in wire order (the
// *Fields functions below), and walked by a Writer to encode or a Reader to decode.
// Hi16 is a number sent high byte first, Lo16 one sent low byte first.

class Writer {
public:
    explicit Writer(std::span<std::uint8_t> out) : out_(out) {}

    void Header(std::uint16_t op_code) {
        Bytes(kId);
        Lo16(op_code);
    }
    void U8(std::uint8_t v) { out_[at_++] = v; }
    void Hi16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v & 0xFF));
    }
    void Lo16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    // An IPv4 address, as it goes on the wire (network order).
    void Address(in_addr a) {
        std::memcpy(out_.data() + at_, &a, sizeof a);
        at_ += sizeof a;
    }
    template <typename T, std::size_t N>
    void Bytes(const std::array<T, N>& v) {
        for (const T b : v) U8(static_cast<std::uint8_t>(b));
    }

private:
    std::span<std::uint8_t> out_;
    std::size_t at_ = 0;
};

// Reads what the datagram holds; a field it ends before keeps its value (0).
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}

    bool Header(std::uint16_t op_code) {
        std::array<std::uint8_t, 8> id{};
        std::uint16_t op = 0;
        Bytes(id);
        Lo16(op);
        return at_ <= in_.size() && id == kId && op == op_code;
    }
    void U8(std::uint8_t& v) {
        if (Has(1)) v = in_[at_];
        at_ += 1;
    }
    void Hi16(std::uint16_t& v) {
        if (Has(2)) v = static_cast<std::uint16_t>(in_[at_] << 8 | in_[at_ + 1]);
        at_ += 2;
    }
    void Lo16(std::uint16_t& v) {
        if (Has(2)) v = static_cast<std::uint16_t>(in_[at_] | in_[at_ + 1] << 8);
        at_ += 2;
    }
    void Address(in_addr& a) {
        if (Has(sizeof a)) std::memcpy(&a, in_.data() + at_, sizeof a);
        at_ += sizeof a;
    }
    template <typename T, std::size_t N>
    void Bytes(std::array<T, N>& v) {
        if (Has(N))
            for (std::size_t i = 0; i < N; ++i) v[i] = static_cast<T>(in_[at_ + i]);
        at_ += N;
    }

private:
    bool Has(std::size_t n) const { return at_ + n <= in_.size(); }

    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

template <typename Io, typename Packet>
void ArtDmxFields(Io& io, Packet& p) {
    io.Hi16(p.prot_ver);
    io.U8(p.sequence);
    io.U8(p.physical);
    io.U8(p.sub_uni);
    io.U8(p.net);
    io.Hi16(p.length);
    io.Bytes(p.data);
}

template <typename Io, typename Packet>
void ArtPollFields(Io& io, Packet& p) {
    io.Hi16(p.prot_ver);
    io.U8(p.flags);
    io.U8(p.diag_priority);
}

template <typename Io, typename Packet>
void ArtPollReplyFields(Io& io, Packet& p) {
    io.Address(p.ip_address);
    io.Lo16(p.port);
    io.Hi16(p.vers_info);
    io.U8(p.net_switch);
    io.U8(p.sub_switch);
    io.Hi16(p.oem);
    io.U8(p.ubea_version);
    io.U8(p.status1);
    io.Lo16(p.esta_man);
    io.Bytes(p.short_name);
    io.Bytes(p.long_name);
    io.Bytes(p.node_report);
    io.Hi16(p.num_ports);
    io.Bytes(p.port_types);
    io.Bytes(p.good_input);
    io.Bytes(p.good_output);
    io.Bytes(p.sw_in);
    io.Bytes(p.sw_out);
    io.U8(p.acn_priority);
    io.U8(p.sw_macro);
    io.U8(p.sw_remote);
    io.Bytes(p.spare);
    io.U8(p.style);
    io.Bytes(p.mac);
    io.Address(p.bind_ip);
    io.U8(p.bind_index);
    io.U8(p.status2);
    io.Bytes(p.good_output_b);
    io.U8(p.status3);
    io.Bytes(p.default_resp_uid);
    io.Hi16(p.user);
    io.Hi16(p.refresh_rate);
    // Filler to the end: zeros.
}

// Always leaves the field's last byte NUL.
template <std::size_t N>
void PutText(std::array<char, N>& field, std::string_view text) {
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

}  // namespace

ArtDmxPacket Encode(const ArtDmx& packet) {
    ArtDmxPacket p{};
    Writer w(p);
    w.Header(kOpDmx);
    ArtDmxFields(w, packet);
    return p;
}

ArtDmxPacket EncodeArtDmx(std::uint16_t port_address, std::uint8_t sequence, const Universe& data) {
    ArtDmx packet;
    packet.sequence = sequence;
    packet.physical = 0;  // informational only, we have one
    packet.sub_uni = static_cast<std::uint8_t>(port_address & 0xFF);
    packet.net = static_cast<std::uint8_t>((port_address >> 8) & 0x7F);
    packet.data = data;
    return Encode(packet);
}

ArtPollPacket Encode(const ArtPoll& packet) {
    ArtPollPacket p{};
    Writer w(p);
    w.Header(kOpPoll);
    ArtPollFields(w, packet);
    return p;
}

std::optional<ArtPoll> DecodeArtPoll(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kArtPollSize) return std::nullopt;
    Reader r(datagram);
    if (!r.Header(kOpPoll)) return std::nullopt;
    ArtPoll packet;
    ArtPollFields(r, packet);
    return packet;
}

ArtPollPacket EncodeArtPoll() {
    ArtPoll packet;
    packet.flags = 0x02;          // reply again unasked when something changes
    packet.diag_priority = 0x00;  // we ask for no diagnostics
    return Encode(packet);
}

bool IsArtPoll(std::span<const std::uint8_t> datagram) {
    const auto poll = DecodeArtPoll(datagram);
    return poll && poll->prot_ver >= kArtNetProtocolVersion;
}

ArtPollReplyPacket Encode(const ArtPollReply& packet) {
    ArtPollReplyPacket p{};
    Writer w(p);
    w.Header(kOpPollReply);
    ArtPollReplyFields(w, packet);
    return p;
}

std::optional<ArtPollReply> DecodeArtPollReplyFields(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < kMinimumPollReply) return std::nullopt;
    Reader r(datagram);
    if (!r.Header(kOpPollReply)) return std::nullopt;
    ArtPollReply packet;
    ArtPollReplyFields(r, packet);
    return packet;
}

ArtPollReplyPacket EncodeArtPollReply(const ArtControllerPort& port) {
    ArtPollReply r;
    r.ip_address = port.ip;
    r.vers_info = 1;  // our first firmware of this reply
    r.net_switch = static_cast<std::uint8_t>((port.port_address >> 8) & 0x7F);
    r.sub_switch = static_cast<std::uint8_t>((port.port_address >> 4) & 0x0F);
    r.oem = kArtNetOemUnknown;
    r.ubea_version = 0;  // none
    r.status1 = 0xD0;    // indicators normal; port-address set locally (the menu)
    r.esta_man = kEstaPrototype;
    PutText(r.short_name, "Lumiroute");
    PutText(r.long_name, "Lumiroute DMX-512 scanner controller");
    // NOLINTNEXTLINE(cert-err33-c): at most 30 characters, so never cut short, and no way to fail
    std::snprintf(r.node_report.data(), r.node_report.size(), "#0001 [%04u] Lumiroute %s", port.reply_count % 10000,
                  port.sending ? "sending" : "ready");
    r.num_ports = 1;
    r.port_types[0] = 0x40;                     // DMX-512 input onto the network
    r.good_input[0] = port.sending ? 0x80 : 0;  // data received
    r.sw_in[0] = static_cast<std::uint8_t>(port.port_address & 0x0F);
    r.style = 0x01;  // StController
    r.bind_ip = port.ip;
    r.bind_index = port.bind_index;
    r.status2 = 0x08;  // 15-bit port-addresses
    return Encode(r);
}

std::optional<ArtNodeReply> DecodeArtPollReply(std::span<const std::uint8_t> datagram, in_addr source) {
    const auto r = DecodeArtPollReplyFields(datagram);
    if (!r) return std::nullopt;
    ArtNodeReply reply;
    reply.ip = r->ip_address.s_addr != 0 ? r->ip_address : source;
    if (r->bind_index > 1) reply.bind_index = r->bind_index;
    const std::uint16_t top = static_cast<std::uint16_t>(((r->net_switch & 0x7F) << 8) | ((r->sub_switch & 0x0F) << 4));
    // NumPorts' high byte is reserved; a node has at most four ports in one reply.
    const int ports = std::min<int>(r->num_ports & 0xFF, 4);
    for (int i = 0; i < ports; ++i)
        if (r->port_types[i] & 0x80) reply.outputs.push_back(static_cast<std::uint16_t>(top | (r->sw_out[i] & 0x0F)));
    reply.short_name.assign(r->short_name.data(), strnlen(r->short_name.data(), r->short_name.size()));
    return reply;
}

}  // namespace lumiroute
