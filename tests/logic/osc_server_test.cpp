// SPDX-License-Identifier: GPL-3.0-or-later
// The OSC side of the remote, without a socket: datagrams in, datagrams out, on a
// manual clock. Messages are built and read with liblo, as a peer would.

#include <gtest/gtest.h>
#include <lo/lo_lowlevel.h>

#include <sstream>
#include <string>
#include <vector>

#include "osc_wire.h"
#include "remote/osc_server.h"
#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using remote::Datagram;
using remote::Endpoint;

constexpr std::uint32_t kLocal = 0x7F000001;  // 127.0.0.1
const Endpoint kA{kLocal, 50001};
const Endpoint kB{kLocal, 50002};

std::vector<std::string> Read(const std::vector<Datagram>& datagrams, Endpoint to) {
    std::vector<std::string> out;
    for (const Datagram& d : datagrams)
        if (d.to == to) OscReadInto(d.bytes.data(), d.bytes.size(), out);
    return out;
}
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
std::size_t Bytes(const std::vector<Datagram>& datagrams) {
    std::size_t n = 0;
    for (const Datagram& d : datagrams) n += d.bytes.size();
    return n;
}

struct OscRig : RemoteRig {
    explicit OscRig(std::vector<remote::Cidr> allow = {{0x7F000000, 8}}, std::optional<std::uint16_t> reply_port = {})
        : server(core, std::move(allow), reply_port, err) {}
    std::vector<Datagram> Send(const std::vector<std::uint8_t>& bytes, Endpoint from = kA) {
        return server.Receive(bytes, from, clock.Now());
    }
    std::vector<Datagram> Poll() { return server.Poll(clock.Now()); }
    // Two pings: the endpoint proves itself a client, and takes its whole state.
    void Join(Endpoint from = kA) {
        Send(OscEncode({"/lumiroute/ping"}), from);
        Send(OscEncode({"/lumiroute/ping"}), from);
        Poll();
    }

    std::ostringstream err;
    remote::OscServer server;
};

TEST(OscServer, AClientGetsTheWholeStateOnlyOnceItSentASecondDatagram) {
    OscRig r;
    const auto colour = OscEncode(OscInt("/lumiroute/colour", 3));
    EXPECT_TRUE(r.Send(colour).empty());
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
    // Its source may be forged: a few times what it sent, and no whole state.
    const auto unproven = r.Poll();
    EXPECT_LE(Bytes(unproven), remote::kUnprovenAmplification * colour.size());
    EXPECT_FALSE(Has(Read(unproven, kA), "/lumiroute/steptime \"01:00\""));
    EXPECT_FALSE(r.server.Proven(kA));

    r.clock.Advance(100);
    r.Send(OscEncode(OscInt("/lumiroute/colour", 3)));
    EXPECT_TRUE(r.server.Proven(kA));
    const auto out = r.Poll();
    const auto first = Read(out, kA);
    EXPECT_TRUE(Has(first, "/lumiroute/steptime \"01:00\""));
    EXPECT_TRUE(Has(first, "/lumiroute/colour 3"));
    EXPECT_TRUE(Has(first, "/lumiroute/pantilt 128 128"));
    // Big as it is, every datagram stays below the MTU.
    for (const Datagram& d : out) EXPECT_LE(d.bytes.size(), remote::kMaxDatagram);
}

TEST(OscServer, AnUnprovenEndpointGetsBackAtMostAFewTimesWhatItSent) {
    // Every reply an endpoint may draw with one datagram: each stays within the bound,
    // however small the datagram.
    const std::vector<std::vector<std::uint8_t>> firsts = {
        OscEncode({"/lumiroute/state"}),
        OscEncode({"/lumiroute/ping"}),
        OscEncode(OscInt("/lumiroute/colour", 9)),                        // an error
        {'x', 0, 0, 0},                                                   // an error naming nothing
        OscEncodeBundle({{"/lumiroute/ping"}, {"/lumiroute/*"}}),         // a pong, errors, feedback
        OscEncode(OscInt("/lumiroute/scene/{1,2,3,4,5,6,7,8,9,10}", 1)),  // feedback of ten scenes
    };
    for (const auto& first : firsts) {
        OscRig r;
        std::size_t out = Bytes(r.Send(first));
        for (int ms = 0; ms < 3000; ms += 10, r.clock.Advance(10)) out += Bytes(r.Poll());
        EXPECT_LE(out, remote::kUnprovenAmplification * first.size());
    }
}

TEST(OscServer, WholeStatesAndPongsAreRationedPerClient) {
    OscRig r;
    r.Join();
    r.clock.Advance(1000);
    // A bundle of twenty pings: a few pongs.
    std::vector<OscMsg> pings(20, OscMsg{"/lumiroute/ping"});
    EXPECT_EQ(r.Send(OscEncodeBundle(pings)).size(), static_cast<std::size_t>(remote::kPongBurst));
    // The state asked for every 23 ms for 5 s: one a second after the first two, the
    // last of them as soon as the ration allows.
    int states = 0;
    for (int ms = 0; ms < 5000; ++ms, r.clock.Advance(1)) {
        if (ms % 23 == 0) r.Send(OscEncode({"/lumiroute/state"}));
        if (Has(Read(r.Poll(), kA), "/lumiroute/steptime \"01:00\"")) ++states;
    }
    EXPECT_GE(states, 5);
    EXPECT_LE(states, 7);
    r.Send(OscEncode({"/lumiroute/state"}));
    ASSERT_TRUE(r.server.NextWake(r.clock.Now()));
    r.clock.Advance(*r.server.NextWake(r.clock.Now()) - r.clock.Now());
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/steptime \"01:00\""));
}

TEST(OscServer, OneClientsChangeReachesTheOtherWithinOneFrameTime) {
    OscRig r;
    r.Join(kA);
    r.Join(kB);
    r.clock.Advance(100);
    r.Send(OscEncode(OscInt("/lumiroute/gobo/4", 1)), kA);
    ASSERT_TRUE(r.server.NextWake(r.clock.Now()));
    EXPECT_LE(*r.server.NextWake(r.clock.Now()) - r.clock.Now(), 23);
    const auto out = r.Poll();
    EXPECT_TRUE(Has(Read(out, kB), "/lumiroute/gobo 4"));
    EXPECT_TRUE(Has(Read(out, kB), "/lumiroute/gobo/4 1"));
    EXPECT_TRUE(Has(Read(out, kA), "/lumiroute/gobo/4 1"));
    // Nothing pending: no wake-up at all.
    EXPECT_FALSE(r.server.NextWake(r.clock.Now()));
}

TEST(OscServer, ADeskChangeAndPlaybackReachEveryClient) {
    OscRig r;
    r.Join();
    r.clock.Advance(50);
    r.program.Input([&] { r.program.Window.Get<SpeedButton>("VFarbe5").Click(); });
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/colour 5"));
    for (const char* path : {"/lumiroute/edit", "/lumiroute/step/forward", "/lumiroute/end", "/lumiroute/play"})
        r.Send(OscEncode({path}), kA);
    r.clock.Advance(50);
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/playing T"));
    r.clock.Advance(1000);
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/step 2"));
}

TEST(OscServer, PingIsAnsweredWithTheSameArgumentsAndStateAgainOnRequest) {
    OscRig r;
    const auto pong = Read(r.Send(OscEncode({"/lumiroute/ping",
                                             [](lo_message m) {
                                                 lo_message_add_int32(m, 7);
                                                 lo_message_add_string(m, "x");
                                             }})),
                           kA);
    EXPECT_EQ(pong, std::vector<std::string>{"/lumiroute/pong 7 \"x\""});
    r.Send(OscEncode({"/lumiroute/ping"}));  // proven
    r.Poll();
    r.clock.Advance(100);
    EXPECT_TRUE(Read(r.Poll(), kA).empty());
    r.Send(OscEncode({"/lumiroute/state"}));
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/scene 1"));
}

TEST(OscServer, WrongMessagesGetOneErrorAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"unknown", OscEncode(OscInt("/lumiroute/colours", 3)),
         "/lumiroute/error \"/lumiroute/colours\" \"unknown command\""},
        {"out of range", OscEncode(OscInt("/lumiroute/colour", 9)),
         "/lumiroute/error \"/lumiroute/colour\" \"takes 1..8\""},
        {"wrong type", OscEncode({"/lumiroute/pan", [](lo_message m) { lo_message_add_string(m, "left"); }}),
         "/lumiroute/error \"/lumiroute/pan\" \"expects 0..255 or 0.0..1.0\""},
        {"not ours", OscEncode(OscInt("/other/colour", 3)), "/lumiroute/error \"/other/colour\" \"unknown address\""},
        {"no pattern match", OscEncode(OscInt("/lumiroute/col*/9", 1)),
         "/lumiroute/error \"/lumiroute/col*/9\" \"matches no command\""},
        {"not OSC", {'h', 'e', 'l', 'l', 'o'}, "/lumiroute/error \"\" \"not an OSC message\""},
        {"disabled", OscEncode({"/lumiroute/play"}), "/lumiroute/error \"/lumiroute/play\" \"BtnPlay is disabled\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscRig r;
        r.Join();
        EXPECT_EQ(Read(r.Send(c.bytes), kA), std::vector<std::string>{c.error});
        EXPECT_TRUE(r.dmx.calls.empty());
    }
    // Rate-limited: a flood gets a few errors a second, not one each.
    OscRig r;
    r.Join();
    std::size_t errors = 0;
    for (int i = 0; i < 100; ++i) errors += r.Send(OscEncode(OscInt("/lumiroute/colour", 9))).size();
    EXPECT_EQ(errors, 5U);
    r.clock.Advance(1000);
    EXPECT_EQ(r.Send(OscEncode(OscInt("/lumiroute/colour", 9))).size(), 1U);
}

TEST(OscServer, BundlesRunInOrderAndPatternsMatchAsOscDefines) {
    OscRig r;
    r.Send(OscEncodeBundle(
        {OscInt("/lumiroute/colour", 2), OscInt("/lumiroute/gobo", 3), OscInt("/lumiroute/colour", 4)}));
    EXPECT_EQ(r.dmx.SentOn(5), (std::vector<int>{22, 22, 52}));
    r.dmx.Clear();
    // {a,b} alternatives, [] and ?: each matching command runs, in vocabulary order.
    r.Send(OscEncode(OscInt("/lumiroute/effect/[2-3]", 1)));
    EXPECT_EQ(r.dmx.SentOn(8), (std::vector<int>{0, 127}));
    r.dmx.Clear();
    r.Send(OscEncode(OscInt("/lumiroute/colour/{1,8}", 1)));
    EXPECT_EQ(r.dmx.SentOn(5), (std::vector<int>{0, 116}));
}

TEST(OscServer, OneDatagramsWorkIsBoundedAndWhatIsPastTheBoundIsRefused) {
    std::string costly = "/lumiroute/";
    for (int group = 0; group < 6; ++group) costly += "{" + std::string(20, ',') + "}";
    std::string stars = "/lumiroute/";
    for (int i = 0; i < 16; ++i) stars += "*a";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> replies;
        std::size_t commands = 0;  // colour commands that ran (DMX channel 5)
    };
    std::vector<OscMsg> forty(40, OscInt("/lumiroute/colour", 2));
    std::vector<OscMsg> five_fans(5, OscInt("/lumiroute/colour/*", 1));
    const std::vector<Case> cases = {
        {"groups of empty alternatives",
         OscEncode({costly + "#"}),
         {"/lumiroute/error \"" + costly + "#\" \"matches no command\""}},
        {"many stars", OscEncode({stars}), {"/lumiroute/error \"" + stars + "\" \"matches no command\""}},
        {"too many groups",
         OscEncode({stars + "*"}),
         {"/lumiroute/error \"" + stars + "*\" \"pattern of more than 16 groups\""}},
        {"too long",
         OscEncode({"/lumiroute/[" + std::string(300, 'a') + "]"}),
         {"/lumiroute/error \"/lumiroute/[" + std::string(244, 'a') + "\" \"pattern longer than 256 characters\""}},
        {"malformed",
         OscEncode({"/lumiroute/colour/{1,2"}),
         {"/lumiroute/error \"/lumiroute/colour/{1,2\" \"unclosed { in the pattern\""}},
        {"fans out too far",
         OscEncode(OscInt("/lumiroute/*/*", 1)),
         {"/lumiroute/error \"/lumiroute/*/*\" \"matches more than 32 commands\""}},
        {"too many messages",
         OscEncodeBundle(forty),
         {"/lumiroute/error \"#bundle\" \"more than 32 messages in one datagram\""},
         32},
        {"too many commands",
         OscEncodeBundle(five_fans),
         {"/lumiroute/error \"/lumiroute/colour/*\" \"more than 32 commands in one datagram\""},
         32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscRig r;
        r.Join();
        EXPECT_EQ(Read(r.Send(c.bytes), kA), c.replies);
        EXPECT_EQ(r.dmx.SentOn(5).size(), c.commands);
    }
}

TEST(OscServer, AFaderGetsItsFeedbackAsFloats) {
    OscRig r;
    r.Join();
    r.clock.Advance(50);
    r.Send(OscEncode({"/lumiroute/pantilt", [](lo_message m) {
                          lo_message_add_float(m, 1.0F);
                          lo_message_add_float(m, 0.0F);
                      }}));
    EXPECT_EQ(r.dmx.SentOn(1).back(), 255);
    EXPECT_EQ(r.dmx.SentOn(2).back(), 0);
    const auto out = Read(r.Poll(), kA);
    EXPECT_TRUE(Has(out, "/lumiroute/pantilt 1f 0f"));
    EXPECT_TRUE(Has(out, "/lumiroute/pan 255"));  // its own path came as an int
    r.clock.Advance(50);
    r.Send(OscEncode(OscFloat("/lumiroute/speed", 0.5F)));
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/speed 0.5f"));
}

TEST(OscServer, StrangersAreDroppedUnansweredAndCounted) {
    OscRig r({{0xC0000200, 24}});                                                                        // 192.0.2.0/24
    EXPECT_TRUE(r.Send(OscEncode(OscInt("/lumiroute/colour", 3)), Endpoint{0xC6336401, 9000}).empty());  // 198.51.100.1
    EXPECT_TRUE(r.Send(OscEncode(OscInt("/lumiroute/colour", 3)), kA).empty());
    EXPECT_EQ(r.server.Dropped(), 2U);
    EXPECT_TRUE(r.dmx.calls.empty());
    EXPECT_EQ(r.server.Clients(), 0U);
    // One line, the first time.
    const std::string said = r.err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    r.Send(OscEncode(OscInt("/lumiroute/colour", 3)), Endpoint{0xC0000215, 9000});  // 192.0.2.21
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
}

TEST(OscServer, NetworkBroadcastAndMulticastSourcesAreDroppedLikeStrangers) {
    // Everything allowed, and two networks of their own.
    OscRig r({{0, 0}, {0xC0000200, 24}, {0xC6336400, 31}});
    struct Case {
        std::uint32_t from;
        bool heard;
    };
    const Case cases[] = {
        {0x00000000, false},  // 0.0.0.0
        {0xFFFFFFFF, false},  // 255.255.255.255
        {0xE0000001, false},  // 224.0.0.1
        {0xEFFFFFFA, false},  // 239.255.255.250
        {0xC0000200, false},  // 192.0.2.0
        {0xC00002FF, false},  // 192.0.2.255
        {0xC0000201, true},   // 192.0.2.1
        {0xC6336400, true},   // 198.51.100.0 of a /31: both ends are hosts
        {0xC6336401, true},   // 198.51.100.1
        {0xCB007101, true},   // 203.0.113.1
    };
    std::uint64_t dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        r.dmx.Clear();
        EXPECT_TRUE(r.Send(OscEncode({"/lumiroute/ping"}), Endpoint{c.from, 9000}).empty() != c.heard);
        dropped += c.heard ? 0 : 1;
        EXPECT_EQ(r.server.Dropped(), dropped);
    }
    EXPECT_EQ(r.server.Clients(), 4U);
}

TEST(OscServer, WhenTheTableIsFullTheLeastRecentlyHeardGivesWayUnprovenFirst) {
    OscRig r;
    auto stranger = [](int i) { return Endpoint{kLocal + 1 + static_cast<std::uint32_t>(i), 9000}; };
    // The table filled by endpoints that sent one datagram each.
    for (std::size_t i = 0; i < remote::kMaxClients; ++i) {
        r.Send(OscEncode({"/lumiroute/ping"}), stranger(static_cast<int>(i)));
        r.clock.Advance(1);
    }
    r.Join(kA);
    EXPECT_EQ(r.server.Clients(), remote::kMaxClients);
    EXPECT_TRUE(r.server.Proven(kA));
    r.clock.Advance(100);
    r.Click("VFarbe5");
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/colour 5"));

    // Every one proven but the operator, who joined first and is heard from least.
    OscRig full;
    full.Join(kA);
    for (std::size_t i = 0; i + 1 < remote::kMaxClients; ++i) {
        full.clock.Advance(1);
        full.Join(stranger(static_cast<int>(i)));
    }
    full.clock.Advance(1);
    full.Send(OscEncode({"/lumiroute/ping"}), kB);  // kA gives way
    EXPECT_FALSE(full.server.Proven(kA));
    full.clock.Advance(1);
    full.Send(OscEncode({"/lumiroute/ping"}), Endpoint{kLocal, 7});  // kB, unproven, gives way
    full.Send(OscEncode({"/lumiroute/ping"}), kB);
    EXPECT_FALSE(full.server.Proven(kB));
    EXPECT_TRUE(full.server.Proven(stranger(0)));
    EXPECT_EQ(full.server.Clients(), remote::kMaxClients);
}

TEST(OscServer, FeedbackGoesToTheReplyPortAndQuietClientsAreForgotten) {
    OscRig r({{0x7F000000, 8}}, 9001);
    r.Send(OscEncode({"/lumiroute/ping"}), kA);
    r.Send(OscEncode({"/lumiroute/ping"}), kB);  // the same host: one client at its reply port
    EXPECT_EQ(r.server.Clients(), 1U);
    EXPECT_FALSE(Read(r.Poll(), Endpoint{kLocal, 9001}).empty());
    r.clock.Advance(remote::kClientTimeoutMs + 1);
    r.program.Input([&] { r.program.Window.Get<SpeedButton>("VFarbe5").Click(); });
    EXPECT_TRUE(r.Poll().empty());
    EXPECT_EQ(r.server.Clients(), 0U);
}

}  // namespace
}  // namespace lumiroute::testing
