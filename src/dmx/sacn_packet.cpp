// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/sacn_packet.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lumiroute {

namespace {

constexpr std::string_view kSourceName = "Lumiroute";

// Puts fields into a packet in wire order, every number high byte first.
class Writer {
public:
    explicit Writer(std::span<std::uint8_t> out) : out_(out) {}

    // Fills in the Flags and Length of every layer begun: all run to the end.
    void Finish() {
        for (std::size_t i = 0; i < layers_; ++i) {
            at_ = layer_at_[i];
            // Flags 0x7 (length in this field; vector, header and data present) over a
            // 12-bit length that counts this field itself.
            U16(static_cast<std::uint16_t>(0x7000 | ((out_.size() - layer_at_[i]) & 0x0FFF)));
        }
    }

    // A layer starts with its Flags and Length, filled in once the packet is whole.
    void FlagsAndLength() {
        layer_at_[layers_++] = at_;
        at_ += 2;
    }
    void U8(std::uint8_t v) { out_[at_++] = v; }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v & 0xFF));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v >> 16));
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
    }
    template <typename T, std::size_t N>
    void Bytes(const std::array<T, N>& v) {
        for (const T b : v) U8(static_cast<std::uint8_t>(b));
    }

private:
    std::span<std::uint8_t> out_;
    std::size_t at_ = 0;
    std::array<std::size_t, 3> layer_at_{};
    std::size_t layers_ = 0;
};

void PutRootLayer(Writer& w, const SacnRootLayer& root) {
    w.U16(root.preamble_size);
    w.U16(root.post_amble_size);
    w.Bytes(root.acn_packet_identifier);
    w.FlagsAndLength();
    w.U32(root.vector);
    w.Bytes(root.cid);
}

std::array<char, 64> SourceName() {
    std::array<char, 64> name{};
    static_assert(kSourceName.size() < name.size());
    std::copy(kSourceName.begin(), kSourceName.end(), name.begin());  // the rest stays NUL
    return name;
}

}  // namespace

SacnPacket Encode(const SacnDataPacket& p) {
    SacnPacket out{};
    Writer w(out);
    PutRootLayer(w, p.root);

    w.FlagsAndLength();
    w.U32(p.framing_vector);
    w.Bytes(p.source_name);
    w.U8(p.priority);
    w.U16(p.synchronization_address);
    w.U8(p.sequence_number);
    w.U8(p.options);
    w.U16(p.universe);

    w.FlagsAndLength();
    w.U8(p.dmp_vector);
    w.U8(p.address_type_and_data_type);
    w.U16(p.first_property_address);
    w.U16(p.address_increment);
    w.U16(p.property_value_count);
    w.U8(p.start_code);
    w.Bytes(p.property_values);
    w.Finish();
    return out;
}

std::vector<std::uint8_t> Encode(const SacnDiscoveryPacket& p) {
    std::vector<std::uint8_t> out(kSacnDiscoveryHeaderSize + 2 * p.list_of_universes.size(), 0);
    Writer w(out);
    PutRootLayer(w, p.root);

    w.FlagsAndLength();
    w.U32(p.framing_vector);
    w.Bytes(p.source_name);
    w.U32(p.reserved);

    w.FlagsAndLength();
    w.U32(p.discovery_vector);
    w.U8(p.page);
    w.U8(p.last_page);
    for (const std::uint16_t u : p.list_of_universes) w.U16(u);
    w.Finish();
    return out;
}

SacnPacket EncodeSacnData(const SacnFrame& frame, const SacnCid& cid, const Universe& data) {
    SacnDataPacket p;
    p.root.cid = cid;
    p.source_name = SourceName();
    p.priority = frame.priority;
    p.sequence_number = frame.sequence;
    p.options = frame.options;
    p.universe = frame.universe;
    p.start_code = 0;  // dimmer data
    p.property_values = data;
    return Encode(p);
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
        SacnDiscoveryPacket p;
        p.root.cid = cid;
        p.source_name = SourceName();
        p.page = static_cast<std::uint8_t>(page);
        p.last_page = static_cast<std::uint8_t>(pages - 1);
        p.list_of_universes.assign(first, last);
        packets.push_back(Encode(p));
    }
    return packets;
}

}  // namespace lumiroute
