// SPDX-License-Identifier: GPL-3.0-or-later
// Art-Net 4 discovery: the poll and reply packets byte for byte, the node table's rules
// on a clock moved by hand, and the output that puts them together, fed exact packets
// through a recording port in place of its socket. One check on loopback: a console
// that polls gets its answer at the Art-Net port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"
#include "recording_port.h"
#include "stream_lines.h"

#include "dmx/artnet_dmx.h"
#include "dmx/artnet_nodes.h"
#include "dmx/artnet_packet.h"
#include "dmx/artnet_poll_answers.h"

namespace lumiroute {
namespace {

using testing::ManualPacerClock;
using testing::RecordingNetwork;
using testing::UdpReceiver;
using namespace std::chrono_literals;
using Packet = std::vector<std::uint8_t>;
using time_point = ArtNetNodeTable::time_point;

constexpr auto kPoll = ArtNetNodeTable::kPollInterval;

in_addr Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

std::string Text(in_addr a) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The address a packet carries at `at`, as text.
std::string IpAt(const std::vector<std::uint8_t>& p, std::size_t at) {
    in_addr a{};
    std::memcpy(&a, p.data() + at, 4);
    return Text(a);
}

std::vector<std::string> Texts(const std::vector<in_addr>& list) {
    std::vector<std::string> out;
    for (const in_addr a : list) out.push_back(Text(a));
    return out;
}

const Packet kId = {'A', 'r', 't', '-', 'N', 'e', 't', 0};

// A node's ArtPollReply as the nodes on the market send it: up to four ports sharing
// Net and Sub-Net.
struct NodeReplyFields {
    const char* ip = "192.0.2.20";
    std::uint8_t net = 0, sub = 0;
    std::uint8_t ports = 1;
    std::array<std::uint8_t, 4> types{0x80, 0, 0, 0};
    std::array<std::uint8_t, 4> sw_out{0, 0, 0, 0};
    std::uint8_t bind_index = 1;
    std::size_t size = 239;
};

Packet NodeReply(const NodeReplyFields& f) {
    Packet p(f.size, 0);
    std::copy(kId.begin(), kId.end(), p.begin());
    p[8] = 0x00;
    p[9] = 0x21;
    const in_addr ip = Ip(f.ip);
    std::memcpy(p.data() + 10, &ip, 4);
    p[14] = 0x36;
    p[15] = 0x19;
    p[18] = f.net;
    p[19] = f.sub;
    std::memcpy(p.data() + 26, "node", 4);
    p[173] = f.ports;
    for (int i = 0; i < 4; ++i) {
        p[174 + i] = f.types[i];
        p[190 + i] = f.sw_out[i];
    }
    if (f.size > 211) p[211] = f.bind_index;
    return p;
}

Packet Poll(std::uint8_t version = 14, std::size_t size = 14) {
    Packet p = kId;
    p.insert(p.end(), {0x00, 0x20, 0x00, version, 0x02, 0x00});
    p.resize(size, 0);
    return p;
}

// ---- Packets ---------------------------------------------------------------------

TEST(ArtNetDiscoveryPackets, PollIsByteExact) {
    const ArtPollPacket got = EncodeArtPoll();
    EXPECT_EQ(Packet(got.begin(), got.end()), Poll());
}

TEST(ArtNetDiscoveryPackets, ControllerReplyIsByteExact) {
    ArtControllerPort port;
    port.ip = Ip("192.0.2.10");
    port.port_address = 0x1234 & 0x7FFF;  // Net 0x12, Sub-Net 3, Universe 4
    port.sending = true;
    port.reply_count = 7;
    port.bind_index = 1;

    Packet want(239, 0);
    std::copy(kId.begin(), kId.end(), want.begin());
    const auto put = [&](std::size_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) want[at++] = static_cast<std::uint8_t>(b);
    };
    const auto text = [&](std::size_t at, const std::string& s) { std::memcpy(want.data() + at, s.data(), s.size()); };
    put(8, {0x00, 0x21});      // OpPollReply, low byte first
    put(10, {192, 0, 2, 10});  // IP
    put(14, {0x36, 0x19});     // port 6454, low byte first
    put(16, {0, 1});           // VersInfo
    put(18, {0x12, 0x03});     // NetSwitch, SubSwitch
    put(20, {0x00, 0xFF});     // OEM: OemUnknown, high byte first
    put(23, {0xD0});           // Status1
    put(24, {0xF0, 0x7F});     // ESTA prototype code, low byte first
    text(26, "Lumiroute");     // short name
    text(44, "Lumiroute DMX-512 scanner controller");
    text(108, "#0001 [0007] Lumiroute sending");
    put(172, {0, 1});              // one port
    put(174, {0x40});              // it puts DMX-512 onto the network
    put(178, {0x80});              // GoodInput: data
    put(186, {0x04});              // SwIn
    put(200, {0x01});              // StController
    put(207, {192, 0, 2, 10, 1});  // BindIp, BindIndex
    put(212, {0x08});              // Status2: 15-bit port-addresses

    const ArtPollReplyPacket got = EncodeArtPollReply(port);
    EXPECT_EQ(Packet(got.begin(), got.end()), want);

    // A controller's own reply never subscribes it to anything.
    const auto read = DecodeArtPollReply(got, Ip("192.0.2.99"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->outputs.empty());
    EXPECT_EQ(read->short_name, "Lumiroute");
}

TEST(ArtNetDiscoveryPackets, ReportCountAndIdleState) {
    ArtControllerPort port;
    port.reply_count = 12345;  // four digits, as nodes show it
    const ArtPollReplyPacket got = EncodeArtPollReply(port);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 108), "#0001 [2345] Lumiroute ready");
    EXPECT_EQ(got[178], 0x00);
}

TEST(ArtNetDiscoveryPackets, PollsAreRecognisedByIdOpCodeVersionAndLength) {
    struct Case {
        const char* what;
        Packet packet;
        bool poll;
    };
    Packet bad_id = Poll();
    bad_id[0] = 'a';
    Packet reply_op = Poll();
    reply_op[9] = 0x21;
    Packet cut = Poll();
    cut.pop_back();
    const Case cases[] = {
        {"original 14 bytes", Poll(), true},
        {"Art-Net 4's longer poll", Poll(14, 22), true},
        {"a later protocol version", Poll(15), true},
        {"version 13", Poll(13), false},
        {"cut short", cut, false},
        {"id", bad_id, false},
        {"another op-code", reply_op, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsArtPoll(c.packet), c.poll);
    }
}

TEST(ArtNetDiscoveryPackets, NodeReplyGivesThePortAddressesItsOutputPortsTake) {
    struct Case {
        const char* what;
        NodeReplyFields fields;
        std::vector<std::uint16_t> outputs;
        const char* ip;
        int bind_index;
    };
    const Case cases[] = {
        {"one output", {}, {0x000}, "192.0.2.20", 1},
        {"net and sub-net join the switch",
         {.net = 0x12, .sub = 0x03, .ports = 2, .types = {0x80, 0x80, 0, 0}, .sw_out = {4, 0x1F, 0, 0}},
         {0x1234, 0x123F},
         "192.0.2.20",
         1},
        {"only ports that output, only as many as it has",
         {.ports = 3, .types = {0x40, 0xC0, 0x45, 0x80}, .sw_out = {1, 2, 3, 4}},
         {0x002},
         "192.0.2.20",
         1},
        {"no IP field: the sender's", {.ip = "0.0.0.0"}, {0x000}, "192.0.2.77", 1},
        {"bound port", {.bind_index = 3}, {0x000}, "192.0.2.20", 3},
        {"bind index 0 is the root", {.bind_index = 0}, {0x000}, "192.0.2.20", 1},
        {"the oldest nodes' 207 bytes", {.size = 207}, {0x000}, "192.0.2.20", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = DecodeArtPollReply(NodeReply(c.fields), Ip("192.0.2.77"));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->outputs, c.outputs);
        EXPECT_EQ(Text(got->ip), c.ip);
        EXPECT_EQ(got->bind_index, c.bind_index);
    }
    EXPECT_FALSE(DecodeArtPollReply(NodeReply({.size = 206}), Ip("192.0.2.77")));
    EXPECT_FALSE(DecodeArtPollReply(Poll(14, 239), Ip("192.0.2.77")));
}

// ---- Node table ------------------------------------------------------------------

ArtNodeReply Node(const char* ip, std::vector<std::uint16_t> outputs, std::uint8_t bind_index = 1) {
    ArtNodeReply r;
    r.ip = Ip(ip);
    r.outputs = std::move(outputs);
    r.bind_index = bind_index;
    return r;
}

TEST(ArtNetNodeTable, PollsAtStartThenEveryIntervalAndNotWhileStopped) {
    ArtNetNodeTable table;
    const time_point t0{10s};
    EXPECT_FALSE(table.PollDue(t0));
    table.Start(t0);
    EXPECT_TRUE(table.PollDue(t0));
    table.PollSent(t0);
    EXPECT_FALSE(table.PollDue(t0 + kPoll - 1ms));
    EXPECT_TRUE(table.PollDue(t0 + kPoll));
    // Late by a second: the next one still keeps its distance.
    table.PollSent(t0 + kPoll + 1s);
    EXPECT_EQ(table.NextPoll(), t0 + 2 * kPoll + 1s);
    EXPECT_GE(kPoll, 2500ms);
    EXPECT_LE(kPoll, 3000ms);
    table.Stop();
    EXPECT_FALSE(table.PollDue(t0 + 1h));
    EXPECT_EQ(table.NextPoll(), time_point::max());
}

TEST(ArtNetNodeTable, SubscribersAreTheNodesThatOutputTheAddressEachOnce) {
    ArtNetNodeTable table;
    table.Start({});
    table.Heard(Node("192.0.2.30", {0, 1}), 0);
    table.Heard(Node("192.0.2.4", {1}), 0);
    table.Heard(Node("192.0.2.30", {1}, 2), 0);  // the same node's second reply
    table.Heard(Node("192.0.2.5", {2}), 0);
    EXPECT_EQ(Texts(table.Subscribers(1)), (std::vector<std::string>{"192.0.2.4", "192.0.2.30"}));
    EXPECT_EQ(Texts(table.Subscribers(0)), (std::vector<std::string>{"192.0.2.30"}));
    EXPECT_TRUE(table.Subscribers(3).empty());
}

TEST(ArtNetNodeTable, JoiningIsToldOnceAndARepatchedNodeLeavesItsOldAddress) {
    ArtNetNodeTable table;
    table.Start({});
    EXPECT_TRUE(table.Heard(Node("192.0.2.20", {0}), 0));
    EXPECT_FALSE(table.Heard(Node("192.0.2.20", {0}), 0)) << "an answer to the next poll is no news";
    EXPECT_FALSE(table.Heard(Node("192.0.2.21", {5}), 0)) << "another address";
    EXPECT_FALSE(table.Heard(Node("192.0.2.20", {0}, 2), 0)) << "already in through its root";
    table.Heard(Node("192.0.2.20", {}, 2), 0);
    table.Heard(Node("192.0.2.20", {7}), 0);
    EXPECT_TRUE(table.Subscribers(0).empty());
    EXPECT_EQ(table.Subscribers(7).size(), 1u);
    EXPECT_EQ(table.Size(), 2u) << "a reply without outputs keeps no entry";
}

TEST(ArtNetNodeTable, ANodeLeavesWhenItMissesThreePollsInARow) {
    ArtNetNodeTable table;
    time_point now{};
    table.Start(now);
    const auto poll = [&] {
        const auto gone = table.PollSent(now);
        now += kPoll;
        return Texts(gone);
    };
    poll();
    table.Heard(Node("192.0.2.20", {0}), 0);
    table.Heard(Node("192.0.2.21", {0}), 0);
    EXPECT_TRUE(poll().empty());  // both answered the first
    table.Heard(Node("192.0.2.21", {0}), 0);
    EXPECT_TRUE(poll().empty()) << ".20 missed one";
    EXPECT_TRUE(poll().empty()) << ".20 missed two, .21 one";
    table.Heard(Node("192.0.2.21", {0}), 0);  // an answer starts the count again
    EXPECT_EQ(Texts(table.Subscribers(0)), (std::vector<std::string>{"192.0.2.20", "192.0.2.21"}));
    EXPECT_EQ(poll(), std::vector<std::string>{"192.0.2.20"}) << "third poll in a row without an answer";
    EXPECT_EQ(Texts(table.Subscribers(0)), std::vector<std::string>{"192.0.2.21"});
    EXPECT_TRUE(poll().empty());
    EXPECT_TRUE(poll().empty());
    EXPECT_EQ(poll(), std::vector<std::string>{"192.0.2.21"});
    EXPECT_EQ(table.Size(), 0u);
}

TEST(ArtNetNodeTable, ANodeWithSeveralRepliesLeavesOnlyWhenAllHaveGone) {
    ArtNetNodeTable table;
    time_point now{};
    table.Start(now);
    table.PollSent(now);
    table.Heard(Node("192.0.2.20", {0}, 1), 0);
    table.Heard(Node("192.0.2.20", {1}, 2), 0);
    std::vector<in_addr> gone;
    for (int i = 0; i < 3; ++i) {
        table.Heard(Node("192.0.2.20", {1}, 2), 0);  // only its second port still answers
        gone = table.PollSent(now += kPoll);
    }
    gone = table.PollSent(now += kPoll);
    EXPECT_TRUE(gone.empty());
    EXPECT_TRUE(table.Subscribers(0).empty());
    EXPECT_EQ(table.Subscribers(1).size(), 1u);
    for (int i = 0; i < 3 && gone.empty(); ++i) gone = table.PollSent(now += kPoll);
    EXPECT_EQ(Texts(gone), std::vector<std::string>{"192.0.2.20"});
}

// A flood of forged replies, each from another address: the table fills up to its cap,
// and the nodes it held before keep working and answering; a newcomer gets in only once
// the flood has aged out.
TEST(ArtNetNodeTable, AFloodFillsItOnlyToItsCapAndNeverPushesOutTheNodesItKnows) {
    ArtNetNodeTable table;
    time_point now{};
    table.Start(now);
    table.PollSent(now);
    table.Heard(Node("192.0.2.20", {0}), 0);
    constexpr auto per_node = ArtNetNodeTable::kMaxEntriesPerNode;
    for (std::uint32_t i = 0; i < 3 * ArtNetNodeTable::kMaxEntries; ++i) {
        // From 198.18.0.0 on, each address with all its bind indexes: every reply another entry.
        ArtNodeReply forged;
        forged.ip.s_addr = htonl(0xC6120000u + i / per_node);
        forged.bind_index = static_cast<std::uint8_t>(2 + i % per_node);
        forged.outputs = {0};
        table.Heard(forged, 0);
    }
    EXPECT_EQ(table.Size(), ArtNetNodeTable::kMaxEntries);
    EXPECT_FALSE(table.Heard(Node("192.0.2.21", {0}), 0)) << "no room while the flood holds it";
    for (int poll = 0; poll <= ArtNetNodeTable::kMissedPollsToDrop; ++poll) {
        table.Heard(Node("192.0.2.20", {0}), 0);  // the known node answers every poll
        table.PollSent(now += kPoll);
    }
    EXPECT_EQ(Texts(table.Subscribers(0)), std::vector<std::string>{"192.0.2.20"}) << "the flood aged out";
    EXPECT_TRUE(table.Heard(Node("192.0.2.21", {0}), 0));
}

// One address sending every bind index there is holds only its share; the ones it
// holds keep answering, and the rest of the table stays open to other nodes.
TEST(ArtNetNodeTable, OneAddressHoldsAtMostItsShareOfEntries) {
    ArtNetNodeTable table;
    table.Start({});
    for (int bind = 0; bind < 256; ++bind)
        table.Heard(Node("192.0.2.30", {static_cast<std::uint16_t>(bind % 4)}, static_cast<std::uint8_t>(bind)), 0);
    // Bind indexes 0 and 1 are one entry, the root.
    EXPECT_EQ(table.Size(), ArtNetNodeTable::kMaxEntriesPerNode);
    EXPECT_FALSE(table.Heard(Node("192.0.2.30", {9}, 200), 9)) << "a further bind index";
    EXPECT_TRUE(table.Heard(Node("192.0.2.30", {9}, 3), 9)) << "one it holds is repatched";
    EXPECT_TRUE(table.Heard(Node("192.0.2.31", {9}), 9)) << "another node";
}

// ---- Answering polls ---------------------------------------------------------------

constexpr auto kPerSource = ArtPollAnswerBudget::kAnswersPerSecond;
constexpr auto kSourceBurst = ArtPollAnswerBudget::kAnswerBurst;

// Polls spread evenly over `span`, from `sources` addresses in turn (198.18.0.0 on);
// how many are answered.
int Answered(ArtPollAnswerBudget& budget, time_point start, int polls, std::chrono::milliseconds span,
             std::uint32_t sources = 1) {
    int answered = 0;
    for (int i = 0; i < polls; ++i) {
        in_addr from{};
        from.s_addr = htonl(0xC6120000u + static_cast<std::uint32_t>(i) % sources);
        answered += budget.Take(from, start + span * i / polls) ? 1 : 0;
    }
    return answered;
}

TEST(ArtPollAnswerBudget, AFloodFromOneSourceGetsItsRateAndABurstAndOthersStillGetTheirs) {
    ArtPollAnswerBudget budget;
    const time_point t0{10s};
    // 1,355 polls in 2 s: the burst at once, then the rate (the last just short of 2 s).
    const int flood = Answered(budget, t0, 1355, 2000ms);
    EXPECT_LE(flood, kSourceBurst + 2 * kPerSource);
    EXPECT_GE(flood, kSourceBurst + 2 * kPerSource - 1);
    EXPECT_TRUE(budget.Take(Ip("192.0.2.140"), t0 + 2s)) << "a console elsewhere";
    // A console that polls every 2.5 s, and twice more at once, is always answered.
    for (int round = 0; round < 10; ++round)
        for (int i = 0; i < kSourceBurst; ++i)
            EXPECT_TRUE(budget.Take(Ip("192.0.2.141"), t0 + 3s + 2500ms * round)) << round << " " << i;
    EXPECT_FALSE(budget.Take(Ip("192.0.2.141"), t0 + 3s + 2500ms * 9)) << "one more at once";
}

// Forged polls from ever new addresses each find a full bucket, so only the shared
// budget bounds them; and the table of sources stays at its size.
TEST(ArtPollAnswerBudget, AFloodFromEverNewSourcesGetsTheSharedRateAndTheTableStaysBounded) {
    ArtPollAnswerBudget budget;
    const time_point t0{10s};
    const int most = ArtPollAnswerBudget::kAllAnswerBurst + 10 * ArtPollAnswerBudget::kAllAnswersPerSecond;
    const int flood = Answered(budget, t0, 50000, 10000ms, 4999);
    EXPECT_LE(flood, most);
    EXPECT_GE(flood, most - 1);
    EXPECT_EQ(budget.Sources(), ArtPollAnswerBudget::kMaxSources);
}

// ---- The output ------------------------------------------------------------------

using Sent = RecordingNetwork::Datagram;

std::uint16_t OpCode(const Sent& s) {
    return s.bytes.size() >= 10 ? static_cast<std::uint16_t>(s.bytes[8] | s.bytes[9] << 8) : 0;
}

constexpr std::uint16_t kOpDmx = 0x5000, kOpPoll = 0x2000, kOpPollReply = 0x2100;

class ArtNetDiscoveryOutput : public ::testing::Test {
protected:
    std::unique_ptr<ArtNetDmx> Make(std::string interface = "") {
        ArtNetOptions options;
        options.clock = &clock_;
        options.err = &err_;
        options.ports = network_.Ports();
        options.interfaces = [this] { return interfaces_; };
        return std::make_unique<ArtNetDmx>(ArtNetDiscovery{std::move(interface)}, options);
    }

    // What went out with this op-code since the last call, and forget the rest.
    std::vector<Sent> Take(std::uint16_t op_code) {
        std::vector<Sent> out;
        for (auto& s : network_.Take())
            if (OpCode(s) == op_code) out.push_back(std::move(s));
        return out;
    }

    static std::vector<std::string> To(const std::vector<Sent>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.To());
        return out;
    }

    void Advance(std::chrono::steady_clock::duration d, ArtNetDmx& out) {
        clock_.Advance(d);
        out.Poll();
    }

    // A datagram reaches the output's port, and the output takes it in.
    void Hear(ArtNetDmx& out, const Packet& datagram, in_addr from, std::uint16_t port) {
        network_.Feed(datagram, from, port);
        out.Poll();
    }

    void Answer(ArtNetDmx& out, const char* ip, std::uint8_t sw_out) {
        Hear(out, NodeReply({.ip = ip, .sw_out = {sw_out, 0, 0, 0}}), Ip(ip), 6454);
    }

    ManualPacerClock clock_;
    std::ostringstream err_;
    RecordingNetwork network_;
    std::vector<Ipv4Interface> interfaces_ = {
        {"veth-a", Ip("192.0.2.1"), Ip("255.255.255.128"), Ip("192.0.2.127")},
        {"veth-b", Ip("192.0.2.129"), Ip("255.255.255.128"), Ip("192.0.2.255")},
    };
};

TEST_F(ArtNetDiscoveryOutput, OpensWithoutAnyNodePollsEveryInterfaceAndSendsNothingForAUniverseNobodyTakes) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->DmxSetChannel(1, 10);
    out->EndOfEvent();
    out->Poll();
    auto polls = Take(kOpPoll);
    EXPECT_EQ(To(polls), (std::vector<std::string>{"192.0.2.127", "192.0.2.255"}));
    EXPECT_EQ(polls.at(0).port, 6454);
    EXPECT_EQ(polls.at(0).bytes, Poll());

    Advance(kPoll - 1ms, *out);
    out->DmxSetChannel(1, 11);
    out->EndOfEvent();
    EXPECT_TRUE(network_.Sent().empty()) << "no poll yet, and no frame nobody asked for";
    Advance(1ms, *out);
    EXPECT_EQ(Take(kOpPoll).size(), 2u);
    EXPECT_EQ(err_.str(), "");
}

TEST_F(ArtNetDiscoveryOutput, FramesGoByUnicastToTheNodesOfTheirUniverseOnlyAndAJoiningNodeGetsTheFrameAtOnce) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(2), 1);  // port-address 1
    out->DmxSetChannel(1, 10);
    out->EndOfEvent();
    out->Poll();
    Take(kOpPoll);

    Answer(*out, "192.0.2.20", 1);
    Answer(*out, "192.0.2.21", 0);  // another universe
    auto frames = Take(kOpDmx);
    ASSERT_EQ(To(frames), std::vector<std::string>{"192.0.2.20"}) << "the current frame, before any change";
    EXPECT_EQ(frames[0].port, 6454);
    EXPECT_EQ(frames[0].bytes[14], 1);
    EXPECT_EQ(frames[0].bytes[18], 10);
    EXPECT_EQ(frames[0].bytes[12], 1) << "sequence";

    Answer(*out, "192.0.2.20", 1);  // its answer to the next poll
    EXPECT_TRUE(Take(kOpDmx).empty()) << "a node already in the table is not sent the frame again";

    Answer(*out, "192.0.2.130", 1);  // on the other interface
    EXPECT_EQ(To(Take(kOpDmx)), std::vector<std::string>{"192.0.2.130"});
    clock_.Advance(1s);
    out->DmxSetChannel(1, 20);
    out->EndOfEvent();
    frames = Take(kOpDmx);
    EXPECT_EQ(To(frames), (std::vector<std::string>{"192.0.2.20", "192.0.2.130"}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, frames[1].bytes) << "one frame, one sequence number, to each";
    EXPECT_EQ(frames[0].bytes[18], 20);
    EXPECT_EQ(Texts(out->Subscribers()), (std::vector<std::string>{"192.0.2.20", "192.0.2.130"}));
}

// One node's full buffer holds the frame back for every node: the retry sends it to all
// again, with the same number, so no node sees a number twice with different levels.
TEST_F(ArtNetDiscoveryOutput, AFrameOneNodeCannotTakeNowGoesToAllAgainWithTheSameNumber) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->Poll();
    Answer(*out, "192.0.2.20", 0);
    Answer(*out, "192.0.2.130", 0);
    Take(kOpDmx);
    network_.FailNextSends({0, EAGAIN});
    clock_.Advance(1s);
    out->DmxSetChannel(1, 30);
    out->EndOfEvent();
    EXPECT_EQ(To(Take(kOpDmx)), std::vector<std::string>{"192.0.2.20"});
    Advance(FramePacer::kMinFrameInterval, *out);
    const auto frames = Take(kOpDmx);
    ASSERT_EQ(To(frames), (std::vector<std::string>{"192.0.2.20", "192.0.2.130"}));
    EXPECT_EQ(frames[0].bytes, frames[1].bytes);
    EXPECT_EQ(frames[0].bytes[12], 1) << "the number the first try carried";
    EXPECT_EQ(frames[0].bytes[18], 30);
    EXPECT_EQ(err_.str(), "");
}

TEST_F(ArtNetDiscoveryOutput, ANodeThatStopsAnsweringIsDroppedAfterThreePollsAndItsUniverseFallsSilent) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->DmxSetChannel(1, 10);
    out->EndOfEvent();
    out->Poll();
    Answer(*out, "192.0.2.20", 0);
    Take(kOpDmx);
    // Polls 2, 3 and 4 go unanswered: each is known to be missed when the next goes
    // out. Keep-alives go on meanwhile.
    int polls = 0;
    for (int i = 0; i < 4; ++i) {
        Advance(kPoll, *out);
        polls += static_cast<int>(Take(kOpPoll).size()) / 2;
        EXPECT_EQ(out->Subscribers().size(), i < 3 ? 1u : 0u) << "at poll " << i + 2;
    }
    EXPECT_EQ(polls, 4);
    Advance(5s, *out);
    out->DmxSetChannel(1, 11);
    out->EndOfEvent();
    Advance(5s, *out);
    EXPECT_TRUE(Take(kOpDmx).empty());

    Answer(*out, "192.0.2.20", 0);  // back: at once, with what it missed
    const auto frames = Take(kOpDmx);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes[18], 11);
}

TEST_F(ArtNetDiscoveryOutput, AboveFortySubscribersAUniverseIsBroadcast) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->Poll();
    std::vector<std::string> ips;
    for (int i = 0; i < 41; ++i) ips.push_back("192.0.2." + std::to_string(10 + i));
    for (std::size_t i = 0; i < ips.size(); ++i) {
        Answer(*out, ips[i].c_str(), 0);
        if (i == 39) {
            out->DmxSetChannel(1, 1);
            out->EndOfEvent();
            EXPECT_EQ(Take(kOpDmx).size(), 40u);
        }
    }
    EXPECT_EQ(To(Take(kOpDmx)), std::vector<std::string>{"192.0.2.50"}) << "joining is still by unicast";
    clock_.Advance(1s);
    out->DmxSetChannel(1, 2);
    out->EndOfEvent();
    EXPECT_EQ(To(Take(kOpDmx)), (std::vector<std::string>{"192.0.2.127", "192.0.2.255"}));
}

TEST_F(ArtNetDiscoveryOutput, AnswersEachPollWithOneReplyForItsOpenPortCountingUp) {
    auto out = Make();
    const in_addr console = Ip("192.0.2.140");
    Hear(*out, Poll(), console, 6454);
    EXPECT_TRUE(Take(kOpPollReply).empty()) << "no open port: nothing to describe";

    ASSERT_EQ(out->DmxOpen(3), 1);
    for (int round = 1; round <= 3; ++round) {
        Hear(*out, Poll(), console, 50000);
        const auto replies = Take(kOpPollReply);
        ASSERT_EQ(replies.size(), 1u);
        const Packet& r = replies[0].bytes;
        EXPECT_EQ(replies[0].To(), "192.0.2.140");
        EXPECT_EQ(replies[0].port, 6454) << "to the Art-Net port, not to the one the poll came from";
        EXPECT_EQ(r.size(), 239u);
        EXPECT_EQ(IpAt(r, 10), "192.0.2.129") << "our address on its side";
        EXPECT_EQ(r[186], 2) << "port-address of port 3";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 108)),
                  "#0001 [000" + std::to_string(round) + "] Lumiroute ready");
    }
    out->DmxSetChannel(1, 1);
    out->EndOfEvent();
    clock_.Advance(kPoll);
    Hear(*out, Poll(), console, 6454);
    const auto replies = Take(kOpPollReply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes[178], 0x80) << "GoodInput shows data";

    out->DmxClose();
    Hear(*out, Poll(), console, 6454);
    EXPECT_TRUE(Take(kOpPollReply).empty());
}

// 1,355 polls in 2 s from one host, each from another port (as a flood aimed at
// whatever listens there would be): a few answers, all to the Art-Net port.
TEST_F(ArtNetDiscoveryOutput, AFloodOfPollsFromOneHostGetsItsBudgetOfAnswersAllToTheArtNetPort) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->Poll();
    network_.Take();
    constexpr int kPolls = 1355;
    for (int i = 0; i < kPolls; ++i) {
        clock_.Advance(std::chrono::nanoseconds(2s) / kPolls);
        Hear(*out, Poll(), Ip("192.0.2.140"), static_cast<std::uint16_t>(1024 + i));
    }
    const auto replies = Take(kOpPollReply);
    EXPECT_LE(replies.size(), static_cast<std::size_t>(kSourceBurst + 2 * kPerSource)) << "of " << kPolls;
    EXPECT_GE(replies.size(), static_cast<std::size_t>(kSourceBurst));
    const auto elsewhere = std::count_if(replies.begin(), replies.end(), [](const Sent& r) {
        return r.To() + ":" + std::to_string(r.port) != "192.0.2.140:6454";
    });
    EXPECT_EQ(elsewhere, 0) << "replies to another port or host";
}

// A third host sends 50 replies a second that name a working node's address, half of
// them without ports (which would drop the node) and half moving it to another
// universe: for 8 s of a show the node gets every frame, and the sender none.
TEST_F(ArtNetDiscoveryOutput, RepliesThatNameANodeFromAnotherHostNeitherMoveNorDropIt) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->Poll();
    Answer(*out, "192.0.2.20", 0);
    network_.Take();
    int changes = 0;
    std::vector<Sent> frames;
    const auto take = [&] {
        bool polled = false;
        for (auto& d : network_.Take()) {
            polled |= OpCode(d) == kOpPoll;
            if (OpCode(d) == kOpDmx) frames.push_back(std::move(d));
        }
        return polled;
    };
    for (int tick = 0; tick < 400; ++tick) {  // 8 s in steps of 20 ms
        Advance(20ms, *out);
        if (take()) Answer(*out, "192.0.2.20", 0);
        const bool empty = tick % 2 == 0;
        Hear(*out,
             NodeReply({.ip = "192.0.2.20", .ports = static_cast<std::uint8_t>(empty ? 0 : 1), .sw_out = {5, 0, 0, 0}}),
             Ip("192.0.2.21"), 6454);
        if (tick % 2 == 1) {  // 25 changes a second, each one sent at once
            out->DmxSetChannel(1, tick / 2 % 256);
            out->EndOfEvent();
            ++changes;
        }
    }
    take();
    const auto to_node =
        std::count_if(frames.begin(), frames.end(), [](const Sent& f) { return f.To() == "192.0.2.20"; });
    EXPECT_EQ(static_cast<std::size_t>(to_node), frames.size()) << "frames to anyone else";
    EXPECT_GE(to_node, changes) << "frames the node got in 8 s";
    EXPECT_EQ(Texts(out->Subscribers()), std::vector<std::string>{"192.0.2.20"});
}

TEST_F(ArtNetDiscoveryOutput, OnOneInterfaceItPollsThereOnlyAndTakesNodesFromThereOnly) {
    auto out = Make("veth-b");
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->DmxSetChannel(1, 5);
    out->EndOfEvent();
    out->Poll();
    EXPECT_EQ(To(Take(kOpPoll)), std::vector<std::string>{"192.0.2.255"});
    Answer(*out, "192.0.2.20", 0);  // on veth-a
    Answer(*out, "192.0.2.140", 0);
    EXPECT_EQ(To(Take(kOpDmx)), std::vector<std::string>{"192.0.2.140"});
}

TEST_F(ArtNetDiscoveryOutput, OpeningFailsWithOneLineWhileNoInterfaceToPollOnIsUp) {
    struct Case {
        const char* interface;
        std::vector<Ipv4Interface> up;
        const char* says;
    };
    const Case cases[] = {
        {"", {}, "no IPv4 interface with a broadcast address is up"},
        {"eth9", interfaces_, "no interface \"eth9\" with an IPv4 broadcast address is up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        interfaces_ = c.up;
        err_.str("");
        auto out = Make(c.interface);
        EXPECT_NE(out->DmxOpen(1), 1);
        EXPECT_EQ(testing::Lines(err_), 1);
        EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
        out->Poll();
        EXPECT_TRUE(network_.Sent().empty());
    }
}

// ---- On loopback -----------------------------------------------------------------

// A console on loopback that polls from a port of its own.
class Poller {
public:
    Poller() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Poller() { close(fd_); }
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    void SendPoll(std::uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        const Packet p = Poll();
        sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Every datagram that arrives within `window`.
    std::vector<Packet> Collect(std::chrono::milliseconds window) {
        std::vector<Packet> out;
        const auto end = std::chrono::steady_clock::now() + window;
        for (int i = 0; i < 100; ++i) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) != 1) break;
            Packet buffer(1500);
            const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
            if (n < 0) break;
            buffer.resize(static_cast<std::size_t>(n));
            out.push_back(std::move(buffer));
        }
        return out;
    }

private:
    int fd_;
};

// The console polls from a port of its own; the answers go to the Art-Net port of its
// address, here the fixed node's (on loopback, 6454 may be another program's).
TEST(ArtNetOnLoopback, EachPollGetsExactlyOneReplyAtTheArtNetPortWithTheCountRising) {
    UdpReceiver node;  // the output's fixed node, at the port Art-Net goes to
    ArtNetOptions options;
    options.local_port = 0;  // a port of our own, so no other Art-Net program answers
    ArtNetDmx out("127.0.0.1", node.Port(), options);
    ASSERT_EQ(out.DmxOpen(2), 1);
    ASSERT_NE(out.LocalPort(), 0);
    Poller console;
    std::vector<std::string> reports;
    for (int round = 0; round < 3; ++round) {
        console.SendPoll(out.LocalPort());
        // Everything within a window, in which a second reply to one poll would show up;
        // the node's keep-alives aside.
        std::vector<Packet> got;
        const auto end = std::chrono::steady_clock::now() + (round == 2 ? 1000ms : 300ms);
        for (int i = 0; i < 100; ++i) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            auto p = node.Receive(left);
            if (!p) break;
            if (p->size() != kArtDmxPacketSize) got.push_back(std::move(*p));
        }
        ASSERT_EQ(got.size(), 1u) << "round " << round;
        ASSERT_EQ(got[0].size(), 239u);
        EXPECT_EQ(got[0][200], 0x01) << "StController";
        EXPECT_EQ(IpAt(got[0], 10), "127.0.0.1");
        EXPECT_EQ(got[0][186], 1) << "port 2";
        reports.emplace_back(reinterpret_cast<const char*>(got[0].data() + 108));
    }
    EXPECT_TRUE(console.Collect(100ms).empty()) << "nothing back to the port the polls came from";
    EXPECT_EQ(reports, (std::vector<std::string>{"#0001 [0001] Lumiroute ready", "#0001 [0002] Lumiroute ready",
                                                 "#0001 [0003] Lumiroute ready"}));
}

// A node's frames go where its reply came from, and only a host on a subnet we poll
// can be one: a reply whose IP field names another host is not taken, whoever that is
// (a working node, a host beyond the router), nor one from a subnet's broadcast or
// network address.
TEST_F(ArtNetDiscoveryOutput, AReplyIsTakenOnlyFromTheHostItNamesOnASubnetWePoll) {
    struct Case {
        const char* ip;
        const char* from;
        const char* taken;  // the subscriber it makes, if any
    };
    const Case cases[] = {
        {"192.0.2.20", "192.0.2.20", "192.0.2.20"},  // as Art-Net 4 asks: its own source
        {"0.0.0.0", "192.0.2.20", "192.0.2.20"},     // a blank field: its source
        {"192.0.2.21", "192.0.2.20", nullptr},       // another host on its subnet
        {"192.0.2.200", "192.0.2.20", nullptr},      // on our other subnet
        {"198.51.100.7", "192.0.2.20", nullptr},     // beyond the router
        {"198.51.100.7", "198.51.100.7", nullptr},   // the same, with a forged source
        {"192.0.2.127", "192.0.2.127", nullptr},     // the subnet's broadcast address
        {"192.0.2.0", "192.0.2.0", nullptr},         // its network address
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " from " + c.from);
        auto out = Make();
        ASSERT_EQ(out->DmxOpen(1), 1);
        out->Poll();
        Hear(*out, NodeReply({.ip = c.ip, .sw_out = {0, 0, 0, 0}}), Ip(c.from), 6454);
        EXPECT_EQ(Texts(out->Subscribers()), c.taken ? std::vector<std::string>{c.taken} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace lumiroute
