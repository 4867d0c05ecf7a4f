// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/sacn_dmx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"
#include "recording_port.h"
#include "stream_lines.h"

#include "dmx/frame_pacer.h"
#include "dmx/sacn_cid.h"
#include "dmx/sacn_packet.h"

namespace lumiroute {
namespace {

using testing::Lines;
using testing::ManualPacerClock;
using testing::RecordingNetwork;
using testing::UdpReceiver;

using namespace std::chrono_literals;
using Packet = std::vector<std::uint8_t>;

// Taken from the pacer instead of written out as a number, so tests that step the clock by one
// interval follow a change there.
constexpr auto kKeepAlive = FramePacer::kKeepAliveInterval;
// Byte 6 starts with a 4 and byte 8 with the bits 10, so this has the form of a version 4 UUID.
// The ParseCid check further down spells the same 16 bytes as text, so the two must change
// together.
constexpr SacnCid kCid = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0x4c, 0xde,
                          0x8f, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd};

// Fields of a received packet, read at their fixed offsets.
int Universe16(const Packet& p) { return p.at(113) << 8 | p.at(114); }
// at() throws on a packet that is too short, which fails the test instead of reading past the end.
// The offset holds for data packets only: in a discovery packet byte 111 is the last of the
// reserved bytes.
int Sequence(const Packet& p) { return p.at(111); }
int Options(const Packet& p) { return p.at(112); }
// Channels count from 1 and byte 125 is the start code, so channel 1 is read at byte 126 and
// channel 512 at byte 637.
int Slot(const Packet& p, int channel) { return p.at(125 + channel); }
// The CID is bytes 22 to 37 in both data and discovery packets, right after the four-byte root
// vector.
SacnCid CidOf(const Packet& p) {
    SacnCid cid{};
    std::copy(p.begin() + 22, p.begin() + 38, cid.begin());
    return cid;
}

// ---- Encoder ---------------------------------------------------------------------

TEST(EncodeSacnData, IsByteExact) {
    // Written out by hand so that the encoder is not checked against itself. Each length counts
    // from the start of its own layer to the end of the 638-byte packet: 638 - 16 = 622, 638 - 38
    // = 600 and 638 - 115 = 523, with 7 in the top four bits for the flags.
    Packet expected = {0x00, 0x10, 0x00, 0x00,                                        // preamble, postamble size
                       'A',  'S',  'C',  '-',  'E',  '1',  '.',  '1',  '7', 0, 0, 0,  // ACN packet identifier
                       0x72, 0x6e,                                                    // root: flags, length 622
                       0x00, 0x00, 0x00, 0x04,                                        // root vector: E1.31 data
                       0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0x4c, 0xde,                // CID
                       0x8f, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd,                //
                       0x72, 0x58,                                                    // framing: flags, length 600
                       0x00, 0x00, 0x00, 0x02,                                        // framing vector: data packet
                       'L',  'u',  'm',  'i',  'r',  'o',  'u',  't',  'e'};          // source name, NUL padded to 64
    // The name field starts at byte 44 and is 64 bytes wide, so the next field has to begin at
    // byte 108.
    expected.resize(44 + 64, 0);
    const Packet rest = {100,         // priority
                         0x00, 0x00,  // synchronisation address
                         0x2a,        // sequence
                         0x00,        // options
                         0x01, 0x02,  // universe 258
                         0x72, 0x0b,  // DMP: flags, length 523
                         0x02,        // set property
                         0xa1,        // address and data type
                         0x00, 0x00,  // first property address
                         0x00, 0x01,  // address increment
                         0x02, 0x01,  // property value count 513
                         0x00};       // start code
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Must come before the resize below. Padding to the full packet size would hide a byte too
    // many or too few in the tables above.
    ASSERT_EQ(expected.size(), kSacnHeaderSize);
    expected.resize(kSacnPacketSize, 0);
    Universe data{};
    data[0] = 11;
    data[479] = 255;
    data[511] = 7;  // all 512 slots go out, not just the program's 480
    // Slot data begins right behind the start code, so index i of the universe lands at byte 126 +
    // i. The first slot, the last one of the program's range and the last one of the packet are
    // marked to catch a shift or a cut.
    expected[126 + 0] = 11;
    expected[126 + 479] = 255;
    expected[126 + 511] = 7;

    // The frame is given as universe, sequence, options, priority, which is not the order on the
    // wire: there priority comes first and universe last.
    const SacnPacket got = EncodeSacnData({258, 42, 0, 100}, kCid, data);
    EXPECT_EQ(Packet(got.begin(), got.end()), expected);
}

TEST(EncodeSacnData, FramingFieldsAndMulticastGroup) {
    struct Case {
        SacnFrame frame;
        const char* group;
    };
    // The last two bytes of the group are the high and low byte of the universe. 256 is the first
    // to need the high byte, giving 1.0, and 63999 is 0xF9FF, giving 249.255.
    const Case cases[] = {
        {{1, 0, 0, 100}, "239.255.0.1"},
        {{256, 255, kSacnStreamTerminated, 100}, "239.255.1.0"},
        {{63999, 7, 0, 200}, "239.255.249.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.universe);
        const SacnPacket p = EncodeSacnData(c.frame, kCid, Universe{});
        // Bytes 108 to 114 are priority, two bytes of synchronisation address, sequence, options
        // and the universe with its high byte first. The address stays zero whatever the frame
        // holds.
        EXPECT_EQ(Packet(p.begin() + 108, p.begin() + 115),
                  (Packet{c.frame.priority, 0, 0, c.frame.sequence, c.frame.options,
                          static_cast<std::uint8_t>(c.frame.universe >> 8),
                          static_cast<std::uint8_t>(c.frame.universe & 0xFF)}));
        char text[INET_ADDRSTRLEN] = {};
        // inet_ntop reads the address in network byte order, so the text only matches if the group
        // is returned in that order and not in the host's.
        const in_addr group = SacnMulticastGroup(c.frame.universe);
        inet_ntop(AF_INET, &group, text, sizeof text);
        EXPECT_STREQ(text, c.group);
    }
}

TEST(EncodeSacnDiscovery, IsByteExact) {
    Packet expected = {0x00, 0x10, 0x00, 0x00,                                        // preamble, postamble size
                       'A',  'S',  'C',  '-',  'E',  '1',  '.',  '1',  '7', 0, 0, 0,  // ACN packet identifier
                       0x70, 0x6e,                                                    // root: flags, length 110
                       0x00, 0x00, 0x00, 0x08,                                        // root vector: E1.31 extended
                       0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0x4c, 0xde,                // CID
                       0x8f, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd,                //
                       0x70, 0x58,                                                    // framing: flags, length 88
                       0x00, 0x00, 0x00, 0x02,                                        // framing vector: discovery
                       'L',  'u',  'm',  'i',  'r',  'o',  'u',  't',  'e'};          // source name, NUL padded to 64
    expected.resize(44 + 64, 0);
    // The fixed part ends at byte 120 and three universes add six bytes, 126 in all. The lengths
    // follow from that: 126 - 16 = 110, 126 - 38 = 88 and 126 - 112 = 14.
    const Packet rest = {0x00, 0x00, 0x00, 0x00,  // reserved
                         0x70, 0x0e,              // discovery layer: flags, length 14
                         0x00, 0x00, 0x00, 0x01,  // vector: universe list
                         0x00,                    // page
                         0x00,                    // last page
                         0x00, 0x02,              // universes, in order
                         0x01, 0x02,              //
                         0xf9, 0xff};             //
    expected.insert(expected.end(), rest.begin(), rest.end());

    // The expected list above is 2, 258, 63999, so the encoder has to sort its input and drop the
    // repeat.
    const std::uint16_t universes[] = {258, 63999, 2, 258};  // out of order, one twice
    const auto got = EncodeSacnDiscovery(kCid, universes);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], expected);
}

TEST(EncodeSacnDiscovery, LongListsArePagedAndEveryPageSaysWhichOfHowMany) {
    struct Case {
        int universes;  // 1..n
        std::vector<std::size_t> page_sizes;
    };
    // A page holds at most 512 universes, so 513 spills a single one onto a second page and 1100
    // splits into 512 + 512 + 76. An empty list still gives one page with nothing in it, not zero
    // packets.
    const Case cases[] = {{0, {0}}, {1, {1}}, {512, {512}}, {513, {512, 1}}, {1100, {512, 512, 76}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.universes);
        std::vector<std::uint16_t> list;
        // Filled from n down to 1, so the rising order checked below can only come from the
        // encoder.
        for (int u = c.universes; u >= 1; --u) list.push_back(static_cast<std::uint16_t>(u));
        const auto pages = EncodeSacnDiscovery(kCid, list);
        // Has to stop the test on a mismatch, because the loop below uses the page index on
        // page_sizes too.
        ASSERT_EQ(pages.size(), c.page_sizes.size());
        // Runs on across pages without a reset, so a universe lost or repeated at a page break
        // shows up as a wrong number.
        int next = 1;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const Packet& p = pages[i];
            ASSERT_EQ(p.size(), kSacnDiscoveryHeaderSize + 2 * c.page_sizes[i]);
            // A full page is 120 + 2 * 512 = 1144 bytes, so its root length is 1128 and the field
            // reads 0x7468. The length stays clear of the top four bits, which is why a plain OR
            // with the flags is enough.
            EXPECT_EQ((p[16] << 8 | p[17]), 0x7000 | (p.size() - 16));  // every PDU runs to the end
            EXPECT_EQ((p[38] << 8 | p[39]), 0x7000 | (p.size() - 38));
            EXPECT_EQ((p[112] << 8 | p[113]), 0x7000 | (p.size() - 112));
            // Pages count from zero and the next byte names the last page, not the number of
            // pages: 513 universes give 0 of 1 and 1 of 1.
            EXPECT_EQ(p[118], i);
            EXPECT_EQ(p[119], pages.size() - 1);
            for (std::size_t at = kSacnDiscoveryHeaderSize; at < p.size(); at += 2)
                EXPECT_EQ((p[at] << 8 | p[at + 1]), next++);
        }
        // Catches a list that ends early. With no universes the inner loop never runs and next is
        // still 1.
        EXPECT_EQ(next, c.universes + 1);
    }
    char text[INET_ADDRSTRLEN] = {};
    // This is the address the universe rule would give for 64214 (250 * 256 + 214), above the
    // highest data universe used in these tests, 63999.
    const in_addr group = SacnDiscoveryGroup();
    inet_ntop(AF_INET, &group, text, sizeof text);
    EXPECT_STREQ(text, "239.255.250.214");
}

// ---- sACN output on the manual clock ------------------------------------------------
// What every network output does (ports, ranges, close, reopen) is in
// network_backend_test.cpp; here, what only this protocol does.

class SacnOutputTest : public ::testing::Test {
protected:
    // Passing a host makes the output unicast. It comes back unopened and holds pointers to the
    // fixture's clock and error stream, so it must not outlive the fixture. The first sequence
    // number can be chosen so that a test can start just before the wrap.
    std::unique_ptr<SacnDmx> Make(std::uint8_t first_sequence = 0) {
        SacnOptions options;
        options.first_sequence = first_sequence;
        options.clock = &clock_;
        options.cid = kCid;
        options.err = &err_;
        options.ports = network_.Ports();
        return std::make_unique<SacnDmx>("192.0.2.40", options);
    }

    // Every packet sent so far, in order.
    std::vector<Packet> Packets() const {
        // Sent() leaves the record in place, so this list keeps growing over a test and indexes
        // into it stay valid. Take() in the discovery fixture empties the record instead.
        std::vector<Packet> out;
        for (auto& d : network_.Sent()) out.push_back(d.bytes);
        return out;
    }

    // Mixes the numbers of all universes in sending order. A test that uses several has to read
    // them next to the universe list.
    std::vector<int> Sequences() const {
        std::vector<int> s;
        for (const auto& p : Packets()) s.push_back(Sequence(p));
        return s;
    }

    ManualPacerClock clock_;
    std::ostringstream err_;
    RecordingNetwork network_;
};

TEST_F(SacnOutputTest, SequenceAdvancesOnEveryPacketKeepAlivesIncludedAndWraps) {
    // Starting at 254 puts the wrap from 255 to 0 within three packets, with the keep-alive as the
    // one numbered 255.
    auto out = Make(254);
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->DmxSetChannel(1, 1);
    out->EndOfEvent();
    clock_.Advance(kKeepAlive);
    out->Poll();  // keep-alive
    // The clock does not move between the keep-alive and this change, yet the frame is expected at
    // once: a keep-alive does not hold back a real change.
    out->DmxSetChannel(1, 2);
    out->EndOfEvent();
    EXPECT_EQ(Sequences(), (std::vector<int>{254, 255, 0}));
    for (const auto& p : Packets()) {
        EXPECT_EQ(Universe16(p), 1);
        EXPECT_EQ(Options(p), 0);
        EXPECT_EQ(CidOf(p), kCid);
    }
    EXPECT_EQ(err_.str(), "");
}

TEST_F(SacnOutputTest, PortDrivesItsUniverseAndEachUniverseCountsAlone) {
    auto out = Make();
    // Universes 1 and 3 are interleaved and 3 is opened twice in a row, so one shared counter, or
    // a counter reset by every open, would give different numbers.
    const int ports[] = {1, 3, 3, 1, 2};
    for (int port : ports) {
        // Keeps the frames far enough apart that the rate limit holds none of them back.
        clock_.Advance(100ms);
        ASSERT_EQ(out->DmxOpen(port), 1);
        out->EndOfEvent();
    }
    // Five events, five packets: opening another port while one is open sends no goodbye for the
    // old universe.
    ASSERT_EQ(Packets().size(), 5u);
    std::vector<int> universes;
    for (const auto& p : Packets()) universes.push_back(Universe16(p));
    EXPECT_EQ(universes, (std::vector<int>{1, 3, 3, 1, 2}));
    // A receiver of universe 1 must see 0 then 1, not a jump past what universe 3 sent.
    EXPECT_EQ(Sequences(), (std::vector<int>{0, 0, 1, 1, 0}));
}

TEST_F(SacnOutputTest, CloseSendsTheLastStateThreeTimesMarkedTerminated) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(2), 1);
    out->DmxSetChannel(1, 10);
    out->EndOfEvent();
    out->DmxSetChannel(1, 20);
    out->EndOfEvent();  // held back by the rate limit
    ASSERT_EQ(Packets().size(), 1u);

    out->DmxClose();
    ASSERT_EQ(Packets().size(), 4u);
    // Packet 0 is the ordinary frame with value 10; the goodbye is packets 1 to 3.
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Options(Packets()[i]), kSacnStreamTerminated);
        EXPECT_EQ(Universe16(Packets()[i]), 2);
        EXPECT_EQ(Slot(Packets()[i], 1), 20) << "the waiting change, not the last one sent";
    }
    // The goodbye packets take the next numbers in the universe's count and are not three copies
    // under one number.
    EXPECT_EQ(Sequences(), (std::vector<int>{0, 1, 2, 3}));

    // Long enough for several keep-alives if the output were still running. The second close and
    // the destructor after it must add nothing either.
    clock_.Advance(3 * kKeepAlive);
    out->Poll();
    out->DmxClose();
    out.reset();
    EXPECT_EQ(Packets().size(), 4u) << "closed means silent, and closing twice says goodbye once";
}

TEST_F(SacnOutputTest, DestroyingAnOpenOutputSaysGoodbyeAndAClosedOneNothing) {
    auto never_opened = Make();
    never_opened.reset();
    EXPECT_TRUE(Packets().empty());

    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    // No event was ended here, so not a single data frame went out, and the destructor still sends
    // the full goodbye of three.
    out.reset();
    ASSERT_EQ(Packets().size(), 3u);
    for (const auto& p : Packets()) EXPECT_EQ(Options(p), kSacnStreamTerminated);
}

// Discovery packets are told apart from data by their root vector.
bool IsDiscovery(const Packet& p) { return p.size() >= kSacnDiscoveryHeaderSize && p.at(21) == 0x08; }
// Reads big-endian pairs from the end of the header. An odd byte at the end is ignored, and a
// packet no longer than the header gives an empty list.
std::vector<int> ListedUniverses(const Packet& p) {
    std::vector<int> u;
    for (std::size_t at = kSacnDiscoveryHeaderSize; at + 1 < p.size(); at += 2) u.push_back(p[at] << 8 | p[at + 1]);
    return u;
}

class SacnDiscoveryTest : public SacnOutputTest {
protected:
    // The constructor without a host selects multicast, and with it the discovery packets.
    std::unique_ptr<SacnDmx> MakeMulticast() {
        SacnOptions options;
        options.clock = &clock_;
        options.cid = kCid;
        options.err = &err_;
        options.ports = network_.Ports();
        return std::make_unique<SacnDmx>(options);
    }

    // Runs the output idle for `span`, a keep-alive at a time, and returns what went out
    // as 'd' (data) and the listed universes of each discovery packet ("[2]").
    std::string Idle(SacnDmx& out, std::chrono::milliseconds span) {
        // Steps are 100 ms with one Poll each, finer than the keep-alive interval, so a packet
        // that is due goes out on the step where its time comes. 9900 ms makes 99 polls, and a
        // span that is no multiple of 100 ms is rounded up.
        for (auto t = 0ms; t < span; t += 100ms) {
            clock_.Advance(100ms);
            out.Poll();
        }
        return Take();
    }
    // Empties the record, so the next call shows only what was sent since. Universes inside the
    // brackets have no separator; that stays readable because an output here lists one universe at
    // a time.
    std::string Take() {
        std::string s;
        for (const auto& p : Packets()) {
            if (!IsDiscovery(p)) {
                s += 'd';
                continue;
            }
            s += '[';
            for (int u : ListedUniverses(p)) s += std::to_string(u);
            s += ']';
        }
        // Has to come after the loop, which still reads the same record through Packets().
        network_.Take();
        return s;
    }
};

TEST_F(SacnDiscoveryTest, MulticastListsTheOpenUniverseAtOnceAndEveryTenSeconds) {
    auto out = MakeMulticast();
    ASSERT_EQ(out->DmxOpen(2), 1);
    out->EndOfEvent();
    EXPECT_EQ(Take(), "d[2]");
    // The first frame went out at 0 s, so the keep-alives at 1 to 9 s give nine. The step to 10 s
    // then brings the tenth together with the announcement, data first.
    EXPECT_EQ(Idle(*out, 9900ms), "ddddddddd") << "keep-alives only until ten seconds are up";
    EXPECT_EQ(Idle(*out, 100ms), "d[2]");
    EXPECT_EQ(Idle(*out, 20s), "dddddddddd[2]dddddddddd[2]");

    // A change of universe is announced with its first frame, not ten seconds later.
    ASSERT_EQ(out->DmxOpen(3), 1);
    out->EndOfEvent();
    EXPECT_EQ(Take(), "d[3]");

    out->DmxClose();
    EXPECT_EQ(Take(), "ddd") << "the goodbye announces nothing";
    EXPECT_EQ(Idle(*out, 30s), "") << "closed means silent";

    ASSERT_EQ(out->DmxOpen(3), 1);
    out->EndOfEvent();
    EXPECT_EQ(Take(), "d[3]") << "a new open announces again at once";
    EXPECT_EQ(err_.str(), "");
}

TEST_F(SacnDiscoveryTest, DataGoesToTheUniversesGroupOrTheHostAndDiscoveryToItsOwnGroup) {
    auto multicast = MakeMulticast();
    ASSERT_EQ(multicast->DmxOpen(2), 1);
    multicast->EndOfEvent();
    auto unicast = Make();
    ASSERT_EQ(unicast->DmxOpen(2), 1);
    unicast->EndOfEvent();
    std::vector<std::string> to;
    // The port is never set in the options, so 5568 is the output's default. Both outputs write to
    // one record, and the unicast one, last in the list, adds its data packet only.
    for (const auto& d : network_.Take()) to.push_back(d.To() + ":" + std::to_string(d.port));
    EXPECT_EQ(to, (std::vector<std::string>{"239.255.0.2:5568", "239.255.250.214:5568", "192.0.2.40:5568"}));
}

// A full buffer holds the frame back for the pacer's retry with the same number; an
// announcement it stops goes out with the next frame.
TEST_F(SacnDiscoveryTest, AFullBufferDelaysAFrameOrAnAnnouncementButLosesNeither) {
    auto out = MakeMulticast();
    ASSERT_EQ(out->DmxOpen(1), 1);
    // Takes one errno for each coming send, with 0 letting that send through. A failed send leaves
    // nothing in the record.
    network_.FailNextSends({EAGAIN});
    out->EndOfEvent();
    EXPECT_EQ(Take(), "");
    // One step of 100 ms is enough: the frame is retried on the next poll and does not wait for a
    // keep-alive. Its announcement follows as usual.
    EXPECT_EQ(Idle(*out, 100ms), "d[1]");

    ASSERT_EQ(out->DmxOpen(2), 1);
    network_.FailNextSends({0, EAGAIN});  // the frame goes, its announcement does not
    clock_.Advance(100ms);
    out->EndOfEvent();
    EXPECT_EQ(Take(), "d");
    // The order matters: an announcement retried on its own would read "[2]d". It waits until a
    // frame has gone out and then follows it.
    EXPECT_EQ(Idle(*out, 1000ms), "d[2]") << "with the next keep-alive";
    EXPECT_EQ(err_.str(), "");
}

TEST_F(SacnDiscoveryTest, UnicastAnnouncesNothing) {
    auto out = Make();
    ASSERT_EQ(out->DmxOpen(1), 1);
    out->EndOfEvent();
    // One frame for the event and 25 keep-alives, over a span in which a multicast output would
    // announce twice more. The result is the same whichever operand runs first, since Idle would
    // then pick up the first frame itself.
    EXPECT_EQ(Take() + Idle(*out, 25s), std::string(26, 'd'));
}

// ---- The installation's CID -------------------------------------------------------

class CidFileTest : public ::testing::Test {
protected:
    // mkdtemp writes the real name over the X's, so the pattern must be a writable array and not a
    // pointer to a literal.
    void SetUp() override {
        char pattern[] = "/tmp/lumiroute-cid-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The CID an output sends after opening with this CID file.
    SacnCid SentCid(const std::filesystem::path& file) {
        // A fresh recorder for each call, so the count of six below covers this output alone. It
        // is declared before the output and therefore outlives it.
        RecordingNetwork network;
        SacnOptions options;
        options.clock = &clock_;
        options.err = &err_;
        // The CID option is left alone here, so the CID has to come from the file.
        options.cid_file = file;
        options.ports = network.Ports();
        SacnDmx out("192.0.2.40", options);
        EXPECT_EQ(out.DmxOpen(1), 1);
        out.DmxClose();
        EXPECT_EQ(out.DmxOpen(1), 1);  // the second open of one output reads nothing again
        out.DmxClose();
        std::vector<Packet> packets;
        for (auto& d : network.Take()) packets.push_back(d.bytes);
        // Two closes of three goodbye packets each; no event is ended, so there are no data
        // frames. An ASSERT cannot be used in a function that returns a value, which is why the
        // return below still handles an empty list.
        EXPECT_EQ(packets.size(), 6u);
        for (const auto& p : packets) EXPECT_EQ(CidOf(p), CidOf(packets.front()));
        return packets.empty() ? SacnCid{} : CidOf(packets.front());
    }

    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison in the caller.
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    ManualPacerClock clock_;
    std::ostringstream err_;
    std::filesystem::path dir_;
};

TEST_F(CidFileTest, PathFollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* path;
    };
    // A relative XDG_CONFIG_HOME counts as if it were not set. With neither variable usable the
    // path is empty, not a guess at some other folder.
    const Case cases[] = {
        {"/x/conf", "/home/u", "/x/conf/lumiroute/sacn-cid"},
        {nullptr, "/home/u", "/home/u/.config/lumiroute/sacn-cid"},
        {"relative", "/home/u", "/home/u/.config/lumiroute/sacn-cid"},
        {"", nullptr, ""},
    };
    // Copied into strings because setenv may invalidate what getenv returned. The had_ flags keep
    // a variable that was unset apart from one that was set but empty, so both can be put back as
    // they were.
    const std::string saved_xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const bool had_xdg = getenv("XDG_CONFIG_HOME") != nullptr;
    const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    const bool had_home = getenv("HOME") != nullptr;
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        // Must stay an EXPECT: an ASSERT would leave the test before the environment is restored
        // and change HOME for the tests that follow.
        EXPECT_EQ(SacnCidPath().string(), c.path);
    }
    set("XDG_CONFIG_HOME", had_xdg ? saved_xdg.c_str() : nullptr);
    set("HOME", had_home ? saved_home.c_str() : nullptr);
}

TEST_F(CidFileTest, CreatedOnFirstUseAndKeptAfterwards) {
    // Neither of the two folders in between exists yet, so the output has to create them along
    // with the file.
    const auto file = dir_ / "config" / "lumiroute" / "sacn-cid";
    const SacnCid first = SentCid(file);
    const std::string stored = Read(file);
    EXPECT_EQ(stored, FormatCid(first) + "\n");
    EXPECT_EQ(first[6] >> 4, 4) << "a version 4 UUID";
    // The top two bits must be 10, the UUID variant: 0x8f & 0xC0 is 0x80, for example.
    EXPECT_EQ(first[8] & 0xC0, 0x80);

    // A second, separate output, so an equal CID can only have come through the file.
    EXPECT_EQ(SentCid(file), first);
    EXPECT_EQ(Read(file), stored);
    EXPECT_EQ(err_.str(), "");
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "sacn-cid") << "no temporary file left behind";
}

TEST_F(CidFileTest, AFileThatHoldsNoCidIsReplaced) {
    const auto file = dir_ / "sacn-cid";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // output looks for it.
    std::ofstream(file) << "not a uuid\n";
    const SacnCid cid = SentCid(file);
    EXPECT_EQ(Read(file), FormatCid(cid) + "\n");
    EXPECT_EQ(ParseCid(" 01234567-89AB-4cde-8f01-23456789abcd\n"), kCid) << "case and white space do not matter";
}

TEST_F(CidFileTest, AFolderThatCannotBeWrittenGivesARunOnlyCidAndOneLine) {
    // A regular file stands where a folder is needed, so creating the path fails even when the
    // tests run as root, which a folder without write permission would not ensure.
    std::ofstream(dir_ / "plain-file") << "x";
    const SacnCid cid = SentCid(dir_ / "plain-file" / "lumiroute" / "sacn-cid");
    EXPECT_EQ(cid[6] >> 4, 4);
    const std::string said = err_.str();
    // SentCid opens its output twice, and the message must still appear only once.
    EXPECT_EQ(Lines(err_), 1) << said;
    EXPECT_NE(said.find("this run only"), std::string::npos) << said;
    EXPECT_NE(said.find(FormatCid(cid)), std::string::npos) << said;
}

// ---- On the wire -----------------------------------------------------------------

TEST(SacnOnLoopback, UnicastPacketsArriveAndCloseEndsTheStream) {
    UdpReceiver node;
    SacnOptions options;
    options.cid = kCid;
    // Sends to the port the receiver holds instead of the standard one. Clock and ports are left
    // at their defaults here, so the packets really pass through a socket.
    options.udp_port = node.Port();
    std::ostringstream err;
    options.err = &err;
    SacnDmx out("127.0.0.1", options);
    ASSERT_EQ(out.DmxOpen(2), 1);
    out.DmxSetChannel(7, 70);
    out.EndOfEvent();
    const auto got = node.Receive(2000ms);
    ASSERT_TRUE(got);
    Universe expected{};
    // Channel 7 is index 6. The packet is then built with sequence 0 and priority 100, the values
    // a new output starts with.
    expected[6] = 70;
    const SacnPacket packet = EncodeSacnData({2, 0, 0, 100}, kCid, expected);
    EXPECT_EQ(*got, Packet(packet.begin(), packet.end()));

    out.DmxClose();
    // The loop ends once nothing has arrived for 500 ms. Counting only packets with the terminated
    // mark lets an ordinary frame in between do no harm.
    int terminated = 0;
    while (const auto p = node.Receive(500ms)) terminated += Options(*p) == kSacnStreamTerminated;
    EXPECT_EQ(terminated, 3);
    EXPECT_EQ(err.str(), "");
}

TEST(SacnOnLoopback, MulticastReachesTheUniversesGroup) {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    UdpReceiver node(SacnMulticastGroup(3));
    // Whether a group can be joined depends on the machine, so a failure here skips the test and
    // says nothing about the output.
    if (!node.Joined()) GTEST_SKIP() << "cannot join a multicast group on loopback here";
    SacnOptions options;
    options.cid = kCid;
    options.udp_port = node.Port();
    options.multicast_interface = loopback;  // never onto a real network card
    std::ostringstream err;
    options.err = &err;
    {
        // The inner scope destroys the output before the last check, so an error reported while it
        // sends its goodbye is seen too.
        SacnDmx out(options);
        ASSERT_TRUE(out.Multicast());
        ASSERT_EQ(out.DmxOpen(3), 1) << err.str();
        out.DmxSetChannel(1, 99);
        out.EndOfEvent();
        const auto got = node.Receive(2000ms);
        ASSERT_TRUE(got) << err.str();
        EXPECT_EQ(Universe16(*got), 3);
        EXPECT_EQ(Slot(*got, 1), 99);
    }
    EXPECT_EQ(err.str(), "");
}

TEST(SacnOnLoopback, MulticastAnnouncesItsUniverseToTheDiscoveryGroup) {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    UdpReceiver console(SacnDiscoveryGroup());
    if (!console.Joined()) GTEST_SKIP() << "cannot join a multicast group on loopback here";
    SacnOptions options;
    options.cid = kCid;
    options.udp_port = console.Port();
    options.multicast_interface = loopback;  // never onto a real network card
    std::ostringstream err;
    options.err = &err;
    SacnDmx out(options);
    ASSERT_EQ(out.DmxOpen(2), 1) << err.str();
    out.EndOfEvent();
    std::optional<Packet> got;
    // Takes up to three packets and passes over those that are not discovery. Each wait is at most
    // two seconds, and one that times out leaves got empty, so the check below then fails.
    for (int i = 0; i < 3 && !(got && IsDiscovery(*got)); ++i) got = console.Receive(2000ms);
    ASSERT_TRUE(got && IsDiscovery(*got)) << err.str();
    const std::uint16_t two[] = {2};
    // The whole packet is compared with the encoder's own result, whose exact bytes are checked
    // further up.
    EXPECT_EQ(*got, EncodeSacnDiscovery(kCid, two).at(0));
    out.DmxClose();
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace lumiroute
