// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/artnet_dmx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"
#include "recording_port.h"
#include "stream_lines.h"

#include "dmx/artnet_packet.h"
#include "dmx/frame_pacer.h"

namespace lumiroute {
namespace {

using testing::Lines;
using testing::ManualPacerClock;
using testing::RecordingNetwork;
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
        options.err = &err_;
        options.ports = network_.Ports();
        return std::make_unique<ArtNetDmx>("192.0.2.30", kArtNetUdpPort, options);
    }

    std::vector<int> Sequences() {
        std::vector<int> seen;
        for (const auto& d : network_.Take()) seen.push_back(d.bytes.at(12));
        return seen;
    }

    ManualPacerClock clock_;
    std::ostringstream err_;
    RecordingNetwork network_;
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
    const auto sent = network_.Sent();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& d : sent) {
        EXPECT_EQ(d.To(), "192.0.2.30");
        EXPECT_EQ(d.port, kArtNetUdpPort);
    }
    EXPECT_EQ(Sequences(), (std::vector<int>{254, 255, 1}));
}

// A full socket buffer holds the frame back for the pacer's retry, which carries the same
// number; a refused datagram counts as sent, and is said once until sending works again.
TEST_F(ArtNetOutputTest, AFullBufferIsRetriedWithTheSameNumberAndAFailureIsSaidOnce) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    network_.FailNextSends({EAGAIN});
    out->DmxSetChannel(1, 1);
    out->EndOfEvent();
    EXPECT_TRUE(network_.Sent().empty());
    clock_.Advance(FramePacer::kMinFrameInterval);
    out->Poll();
    const auto retried = network_.Sent();
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].bytes.at(12), 1);
    EXPECT_EQ(retried[0].bytes.at(18), 1);
    EXPECT_EQ(err_.str(), "") << "a full buffer is no failure";

    network_.Take();
    network_.FailNextSends({EHOSTUNREACH, EHOSTUNREACH});
    for (int value = 2; value <= 4; ++value) {
        clock_.Advance(FramePacer::kMinFrameInterval);
        out->DmxSetChannel(1, value);
        out->EndOfEvent();
    }
    EXPECT_EQ(Sequences(), (std::vector<int>{4})) << "refused frames are not retried, yet use up their numbers";
    EXPECT_EQ(Lines(err_), 2) << err_.str();
    EXPECT_NE(err_.str().find("cannot send to 192.0.2.30:6454: No route to host"), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("sending to 192.0.2.30:6454 works again"), std::string::npos) << err_.str();
}

TEST_F(ArtNetOutputTest, APortThatCannotOpenFailsTheOpenAndSendsNothing) {
    auto out = Make();
    network_.FailOpens(true);
    EXPECT_NE(out->DmxOpen(1), 1);
    out->DmxSetChannel(1, 1);
    out->EndOfEvent();
    EXPECT_EQ(Lines(err_), 1) << err_.str();
    network_.FailOpens(false);
    ASSERT_EQ(out->DmxOpen(1), 1) << "the next open tries again";
    clock_.Advance(FramePacer::kMinFrameInterval);
    out->EndOfEvent();
    EXPECT_EQ(network_.Sent().size(), 1u);
}

// The listening thread waits on its port and a wake-up descriptor. Without the
// descriptor it could not be stopped in time, so it is not started: discovery, deaf
// without it, fails to open; a fixed node still gets its frames. Either goes away at
// once, leaving no thread behind.
TEST(ArtNetListener, WithoutItsWakeUpDescriptorNoThreadStartsAndOnlyDiscoveryFailsToOpen) {
    struct Case {
        const char* what;
        bool discovery;
        int opens;
    };
    for (const Case& c : {Case{"fixed node", false, 1}, Case{"discovery", true, 0}}) {
        SCOPED_TRACE(c.what);
        RecordingNetwork network;
        std::ostringstream err;
        ArtNetOptions options;
        options.err = &err;
        options.ports = network.Ports();
        options.interfaces = [] {
            return std::vector<Ipv4Interface>{{"lan0", {htonl(0xC0000201)}, {htonl(0xFFFFFF00)}, {htonl(0xC00002FF)}}};
        };
        options.make_wake_fd = [] {
            errno = EMFILE;
            return -1;
        };
        const int threads_before = testing::RunningThreads();
        {
            auto out = c.discovery ? std::make_unique<ArtNetDmx>(ArtNetDiscovery{}, options)
                                   : std::make_unique<ArtNetDmx>("192.0.2.30", kArtNetUdpPort, options);
            EXPECT_EQ(out->DmxOpen(1), c.opens);
            EXPECT_FALSE(out->Listening());
            EXPECT_EQ(Lines(err), 1) << err.str();
            EXPECT_NE(err.str().find("cannot start listening: Too many open files"), std::string::npos) << err.str();
            out->DmxSetChannel(1, 9);
            out->EndOfEvent();
            EXPECT_EQ(network.Sent().size(), c.discovery ? 0u : 1u);
        }
        EXPECT_EQ(testing::RunningThreads(), threads_before);
    }
}

// The listener's wait has a bound even where no poll is due (a fixed node): a port that
// cannot wake it, as this one cannot, is still read, and its polls answered.
TEST(ArtNetListener, AFixedNodesListenerReadsAPortThatCannotWakeIt) {
    RecordingNetwork network;
    std::ostringstream err;
    ArtNetOptions options;
    options.err = &err;
    options.ports = network.Ports();
    options.interfaces = [] {
        return std::vector<Ipv4Interface>{{"lan0", {htonl(0xC0000201)}, {htonl(0xFFFFFF00)}, {htonl(0xC00002FF)}}};
    };
    const int threads_before = testing::RunningThreads();
    {
        ArtNetDmx out("192.0.2.30", kArtNetUdpPort, options);
        ASSERT_EQ(out.DmxOpen(1), 1);
        ASSERT_TRUE(out.Listening());
        // Long enough for the thread to take the open's wake-up and wait again, so that
        // only the end of its wait can bring it back to the port.
        std::this_thread::sleep_for(200ms);
        in_addr console{};
        console.s_addr = htonl(0xC000028C);  // 192.0.2.140
        const ArtPollPacket poll = EncodeArtPoll();
        network.Feed({poll.begin(), poll.end()}, console, 6454);
        std::vector<RecordingNetwork::Datagram> replies;
        for (int i = 0; i < 500 && replies.empty(); ++i) {
            std::this_thread::sleep_for(10ms);
            for (auto& d : network.Sent())
                if (d.bytes.size() == kArtPollReplySize) replies.push_back(d);
        }
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].To(), "192.0.2.140");
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(testing::RunningThreads(), threads_before);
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
