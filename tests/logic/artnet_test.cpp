#include "dmx/artnet_dmx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "dmx/artnet_packet.h"

namespace lumiroute {
namespace {

using namespace std::chrono_literals;
using Packet = std::vector<std::uint8_t>;

constexpr int kDataOffset = 18;

// A node stand-in: a UDP socket on 127.0.0.1 at a port the kernel picks.
class UdpReceiver {
public:
    UdpReceiver() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof address_;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &len);
    }
    ~UdpReceiver() { close(fd_); }

    const sockaddr_in& Address() const { return address_; }
    std::uint16_t Port() const { return ntohs(address_.sin_port); }

    std::optional<Packet> Receive(std::chrono::milliseconds timeout = 2000ms) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        Packet buffer(2048);
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    // Everything that arrives until the line has been quiet for `quiet`.
    std::vector<Packet> Drain(std::chrono::milliseconds quiet) {
        std::vector<Packet> all;
        for (int i = 0; i < 100; ++i) {
            auto p = Receive(quiet);
            if (!p) break;
            all.push_back(std::move(*p));
        }
        return all;
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

Packet ArtDmxHeader(std::uint8_t sequence, std::uint8_t sub_uni, std::uint8_t net) {
    return {'A', 'r', 't', '-', 'N', 'e', 't', 0,  // id
            0x00, 0x50,                            // OpDmx, low byte first
            0x00, 0x0E,                            // version 14
            sequence,
            0,                                     // physical
            sub_uni, net,
            0x02, 0x00};                           // 512 slots, high byte first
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
        EXPECT_EQ(Packet(got.begin(), got.begin() + 18),
                  ArtDmxHeader(c.sequence, c.sub_uni, c.net));
    }
}

int Slot(const Packet& p, int channel) { return p.at(kDataOffset + channel - 1); }
int Sequence(const Packet& p) { return p.at(12); }

class ArtNetTest : public ::testing::Test {
protected:
    UdpReceiver node_;
};

TEST_F(ArtNetTest, PacketIsByteExactArtDmxForEachPort) {
    for (int port : {1, 2, 3}) {
        SCOPED_TRACE(port);
        ArtNetDmx out(node_.Address());
        ASSERT_EQ(out.DmxOpen(port), 1);
        out.DmxSetChannel(1, 11);
        out.DmxSetChannel(240, 22);
        out.DmxSetChannel(480, 255);
        // Ignored: outside the 480 channels or outside 0..255.
        out.DmxSetChannel(0, 99);
        out.DmxSetChannel(481, 99);
        out.DmxSetChannel(2, 256);
        out.DmxSetChannel(3, -1);
        out.EndOfEvent();

        auto got = node_.Receive();
        ASSERT_TRUE(got);
        Packet expected = {'A', 'r', 't', '-', 'N', 'e', 't', 0,  // id
                           0x00, 0x50,                            // OpDmx, low byte first
                           0x00, 0x0E,                            // version 14
                           1,                                     // first sequence
                           0,                                     // physical
                           static_cast<std::uint8_t>(port - 1),   // SubUni
                           0,                                     // Net
                           0x02, 0x00};                           // 512 slots
        expected.resize(kDataOffset + 512, 0);
        expected[kDataOffset + 0] = 11;
        expected[kDataOffset + 239] = 22;
        expected[kDataOffset + 479] = 255;
        EXPECT_EQ(*got, expected);
    }
}

TEST_F(ArtNetTest, HostNameIsResolvedAtOpen) {
    ArtNetDmx out("localhost", node_.Port());
    ASSERT_EQ(out.DmxOpen(1), 1);
    out.DmxSetChannel(7, 70);
    out.EndOfEvent();
    auto got = node_.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(Slot(*got, 7), 70);
}

TEST_F(ArtNetTest, NothingIsSentBeforeOpenButLevelsAreKept) {
    ArtNetDmx out(node_.Address());
    out.DmxSetChannel(5, 50);
    out.EndOfEvent();
    for (int bad : {0, 4, -1}) EXPECT_EQ(out.DmxOpen(bad), 0) << bad;
    out.DmxSetChannel(6, 60);
    out.EndOfEvent();
    EXPECT_FALSE(node_.Receive(200ms));

    ASSERT_EQ(out.DmxOpen(1), 1);
    out.DmxSetChannel(7, 70);
    out.EndOfEvent();
    auto got = node_.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(Slot(*got, 5), 50);
    EXPECT_EQ(Slot(*got, 6), 60);
    EXPECT_EQ(Slot(*got, 7), 70);
}

TEST_F(ArtNetTest, OnlyEventsThatChangeTheUniverseSend) {
    ArtNetDmx out(node_.Address());
    ASSERT_EQ(out.DmxOpen(1), 1);
    out.DmxSetChannel(1, 10);
    out.EndOfEvent();
    auto first = node_.Receive();
    ASSERT_TRUE(first);

    out.EndOfEvent();              // nothing touched
    out.DmxSetChannel(1, 10);      // same level again
    out.EndOfEvent();
    out.DmxSetChannel(2, 9);       // changed and put back within one event
    out.DmxSetChannel(2, 0);
    out.EndOfEvent();
    EXPECT_FALSE(node_.Receive(250ms));  // well inside the keep-alive interval

    out.DmxSetChannel(2, 20);
    out.EndOfEvent();
    auto second = node_.Receive();
    ASSERT_TRUE(second);
    EXPECT_EQ(Sequence(*second), Sequence(*first) + 1);
    EXPECT_EQ(Slot(*second, 1), 10);
    EXPECT_EQ(Slot(*second, 2), 20);
}

TEST_F(ArtNetTest, CloseSilencesOutputIncludingKeepAliveUntilReopen) {
    ArtNetDmx out(node_.Address());
    ASSERT_EQ(out.DmxOpen(2), 1);
    out.DmxSetChannel(1, 1);
    out.EndOfEvent();
    ASSERT_TRUE(node_.Receive());

    out.DmxClose();
    out.DmxClose();  // harmless twice
    out.DmxSetChannel(1, 2);
    out.EndOfEvent();
    EXPECT_FALSE(node_.Receive(1300ms)) << "data or keep-alive after close";

    ASSERT_EQ(out.DmxOpen(3), 1);
    out.DmxSetChannel(3, 3);
    out.EndOfEvent();
    auto got = node_.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->at(14), 2) << "port-address follows the latest open";
    EXPECT_EQ(Slot(*got, 1), 2) << "level set while closed is kept";
    EXPECT_EQ(Slot(*got, 3), 3);
}

TEST_F(ArtNetTest, AnOpenSendsTheWholeStateAtTheEndOfItsEventEvenUnchanged) {
    ArtNetDmx out(node_.Address());
    ASSERT_EQ(out.DmxOpen(1), 1);
    out.DmxSetChannel(4, 44);
    out.EndOfEvent();
    ASSERT_TRUE(node_.Receive());
    out.DmxClose();

    ASSERT_EQ(out.DmxOpen(2), 1);  // Stop, then Start with nothing changed
    out.EndOfEvent();
    auto got = node_.Receive(300ms);  // well before the keep-alive
    ASSERT_TRUE(got);
    EXPECT_EQ(got->at(14), 1);
    EXPECT_EQ(Slot(*got, 4), 44);
}

TEST_F(ArtNetTest, SequenceWrapsFrom255To1) {
    ArtNetOptions options;
    options.first_sequence = 254;
    ArtNetDmx out(node_.Address(), options);
    ASSERT_EQ(out.DmxOpen(1), 1);
    std::vector<int> seen;
    for (int level = 1; level <= 3; ++level) {
        out.DmxSetChannel(1, level);
        out.EndOfEvent();
        auto got = node_.Receive();
        ASSERT_TRUE(got);
        seen.push_back(Sequence(*got));
    }
    EXPECT_EQ(seen, (std::vector<int>{254, 255, 1}));
}

TEST_F(ArtNetTest, IdleOpenOutputRepeatsLastFrame) {
    ArtNetDmx out(node_.Address());
    ASSERT_EQ(out.DmxOpen(1), 1);
    out.DmxSetChannel(100, 42);
    out.EndOfEvent();
    auto frame = node_.Receive();
    ASSERT_TRUE(frame);
    const auto sent = std::chrono::steady_clock::now();

    auto repeat = node_.Receive(2500ms);
    ASSERT_TRUE(repeat) << "no keep-alive";
    // A loose lower bound: catches a keep-alive that fires continuously.
    EXPECT_GT(std::chrono::steady_clock::now() - sent, 500ms);
    EXPECT_EQ(Sequence(*repeat), Sequence(*frame) + 1);
    Packet a = *frame, b = *repeat;
    a[12] = b[12] = 0;
    EXPECT_EQ(a, b);
}

TEST_F(ArtNetTest, BurstIsRateLimitedAndEndsWithWholeLastFrame) {
    ArtNetDmx out(node_.Address());
    ASSERT_EQ(out.DmxOpen(1), 1);
    constexpr int kEvents = 200;
    for (int i = 1; i <= kEvents; ++i) {
        // Both channels move together in every event: a packet where they differ
        // would be a frame caught half-way through an event.
        out.DmxSetChannel(1, i);
        out.DmxSetChannel(480, i);
        out.EndOfEvent();
    }
    auto packets = node_.Drain(300ms);
    ASSERT_FALSE(packets.empty());
    EXPECT_LE(packets.size(), 5u);
    for (const auto& p : packets) EXPECT_EQ(Slot(p, 1), Slot(p, 480));
    EXPECT_EQ(Slot(packets.back(), 1), kEvents);
}

}  // namespace
}  // namespace lumiroute
