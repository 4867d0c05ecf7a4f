#include "dmx/artnet_dmx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"

#include "dmx/artnet_packet.h"
#include "dmx/frame_pacer.h"

namespace lumiroute {
namespace {

using testing::ManualPacerClock;
using testing::UdpReceiver;

using namespace std::chrono_literals;
using Packet = std::vector<std::uint8_t>;

constexpr auto kKeepAlive = FramePacer::kKeepAliveInterval;

// ---- Encoder ---------------------------------------------------------------------

Packet ArtDmxHeader(std::uint8_t sequence, std::uint8_t sub_uni, std::uint8_t net) {
    return {'A',      'r',  't',  '-', 'N', 'e', 't', 0,  // id
            0x00,     0x50,                               // OpDmx, low byte first
            0x00,     0x0E,                               // version 14
            sequence,
            0,                            // physical
            sub_uni,  net,  0x02, 0x00};  // 512 slots, high byte first
}

TEST(EncodeArtDmx, IsByteExact) {
    Universe data{};
    data[0] = 11;
    data[239] = 22;
    data[479] = 255;
    data[511] = 7;  // the encoder carries all 512 slots, not just the program's 480

    Packet expected = ArtDmxHeader(1, 0, 0);
    expected.resize(kArtDmxPacketSize, 0);
    expected[18 + 0] = 11;
    expected[18 + 239] = 22;
    expected[18 + 479] = 255;
    expected[18 + 511] = 7;

    const ArtDmxPacket got = EncodeArtDmx(0, 1, data);
    EXPECT_EQ(Packet(got.begin(), got.end()), expected);
}

TEST(EncodeArtDmx, PortAddressAndSequenceFields) {
    struct Case {
        std::uint16_t port_address;
        std::uint8_t sequence;
        std::uint8_t sub_uni, net;
    };
    const Case cases[] = {
        {2, 255, 0x02, 0x00},
        {0x0123, 9, 0x23, 0x01},
        {0x7FFF, 1, 0xFF, 0x7F},
        {0x8005, 1, 0x05, 0x00},  // port-addresses are 15 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port_address);
        const ArtDmxPacket got = EncodeArtDmx(c.port_address, c.sequence, Universe{});
        EXPECT_EQ(Packet(got.begin(), got.begin() + 18), ArtDmxHeader(c.sequence, c.sub_uni, c.net));
    }
}

// ---- Art-Net output --------------------------------------------------------------
// What every network output does (ports, ranges, close, reopen) is in
// network_backend_test.cpp; here, what only this protocol does.

class ArtNetOutputTest : public ::testing::Test {
protected:
    std::unique_ptr<ArtNetDmx> Make(std::uint8_t first_sequence = 1) {
        ArtNetOptions options;
        options.first_sequence = first_sequence;
        options.clock = &clock_;
        options.packet_out = [this](std::span<const std::uint8_t> p) { packets_.emplace_back(p.begin(), p.end()); };
        return std::make_unique<ArtNetDmx>("node.invalid", kArtNetUdpPort, options);
    }

    ManualPacerClock clock_;
    std::vector<Packet> packets_;
};

TEST_F(ArtNetOutputTest, SequenceCountsKeepAlivesAndWrapsFrom255To1) {
    auto out = Make(254);
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->DmxSetChannel(1, 1);
    out->EndOfEvent();
    clock_.Advance(kKeepAlive);
    out->Poll();  // keep-alive
    out->DmxSetChannel(1, 2);
    out->EndOfEvent();
    std::vector<int> seen;
    for (const auto& p : packets_) seen.push_back(p.at(12));
    EXPECT_EQ(seen, (std::vector<int>{254, 255, 1}));
}

// ---- On the wire -----------------------------------------------------------------

TEST(ArtNetOnLoopback, HostNameIsResolvedAtOpenAndThePacketArrives) {
    UdpReceiver node;
    ArtNetDmx out("localhost", node.Port());
    ASSERT_EQ(out.DmxOpen(3), 1);
    out.DmxSetChannel(7, 70);
    out.EndOfEvent();
    const auto got = node.Receive(2000ms);
    ASSERT_TRUE(got);
    Universe expected{};
    expected[6] = 70;
    const ArtDmxPacket packet = EncodeArtDmx(2, 1, expected);
    EXPECT_EQ(*got, Packet(packet.begin(), packet.end()));
}

}  // namespace
}  // namespace lumiroute
