// The OSC side of the remote, without a socket: datagrams in, datagrams out, on a
// manual clock. Messages are built and read with liblo, as a peer would.

#include <gtest/gtest.h>
#include <lo/lo_lowlevel.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "manual_clock.h"
#include "recording_dmx.h"
#include "remote/osc_server.h"
#include "scripted_host.h"
#include "shell/program.h"

namespace lumiroute::testing {
namespace {

using remote::Datagram;
using remote::Endpoint;

constexpr std::uint32_t kLocal = 0x7F000001;  // 127.0.0.1
const Endpoint kA{kLocal, 50001};
const Endpoint kB{kLocal, 50002};

std::vector<std::uint8_t> Bytes(void* data, std::size_t size) {
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    std::free(data);  // NOLINT(cppcoreguidelines-no-malloc)
    return out;
}

// A message from liblo: types as lo_message_add takes them ("i", "f", "s", "T" ...).
struct Msg {
    std::string path;
    std::function<void(lo_message)> add = [](lo_message) {};
};
std::vector<std::uint8_t> Encode(const Msg& msg) {
    lo_message m = lo_message_new();
    msg.add(m);
    std::size_t size = 0;
    void* data = lo_message_serialise(m, msg.path.c_str(), nullptr, &size);
    lo_message_free(m);
    return Bytes(data, size);
}
std::vector<std::uint8_t> EncodeBundle(const std::vector<Msg>& msgs) {
    lo_bundle b = lo_bundle_new(LO_TT_IMMEDIATE);
    for (const Msg& msg : msgs) {
        lo_message m = lo_message_new();
        msg.add(m);
        lo_bundle_add_message(b, msg.path.c_str(), m);
    }
    std::size_t size = 0;
    void* data = lo_bundle_serialise(b, nullptr, &size);
    lo_bundle_free_recursive(b);
    return Bytes(data, size);
}
Msg Int(std::string path, int v) {
    return {std::move(path), [v](lo_message m) { lo_message_add_int32(m, v); }};
}
Msg Float(std::string path, float v) {
    return {std::move(path), [v](lo_message m) { lo_message_add_float(m, v); }};
}

// Each message of the datagrams as "path args", as oscdump would print it.
void ReadInto(const std::uint8_t* data, std::size_t size, std::vector<std::string>& out) {
    if (size >= 16 && std::memcmp(data, "#bundle", 8) == 0) {
        for (std::size_t at = 16; at + 4 <= size;) {
            const std::size_t n = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                                  (std::size_t{data[at + 2]} << 8) | data[at + 3];
            ReadInto(data + at + 4, n, out);
            at += 4 + n;
        }
        return;
    }
    std::vector<std::uint8_t> copy(data, data + size);
    int result = 0;
    lo_message m = lo_message_deserialise(copy.data(), copy.size(), &result);
    ASSERT_NE(m, nullptr);
    std::string line = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    for (int i = 0; i < lo_message_get_argc(m); ++i) {
        std::ostringstream arg;
        // liblo's arguments are aligned to 4 bytes only: copied out, not read in place.
        std::int32_t i32 = 0;
        float f32 = 0;
        switch (types[i]) {
            case 'i': std::memcpy(&i32, static_cast<const void*>(argv[i]), 4), arg << i32; break;
            case 'f': std::memcpy(&f32, static_cast<const void*>(argv[i]), 4), arg << f32 << "f"; break;
            case 's': arg << '"' << reinterpret_cast<const char*>(argv[i]) << '"'; break;
            case 'T': arg << "T"; break;
            case 'F': arg << "F"; break;
            default: arg << "?";
        }
        line += " " + arg.str();
    }
    lo_message_free(m);
    out.push_back(line);
}
std::vector<std::string> Read(const std::vector<Datagram>& datagrams, Endpoint to) {
    std::vector<std::string> out;
    for (const Datagram& d : datagrams)
        if (d.to == to) ReadInto(d.bytes.data(), d.bytes.size(), out);
    return out;
}
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct OscRig {
    OscRig(std::vector<remote::Cidr> allow = {{0x7F000000, 8}}, std::optional<std::uint16_t> reply_port = {})
        : server(core, std::move(allow), reply_port, err) {
        clock.run_tick = [this](const std::function<void()>& tick) { program.Input(tick); };
        for (const auto& t : program.Window.Timers()) clock.Attach(*t);
        program.Input([this] { program.Initialiesierung(); });
        dmx.Clear();
    }
    std::vector<Datagram> Send(const std::vector<std::uint8_t>& bytes, Endpoint from = kA) {
        return server.Receive(bytes, from, clock.Now());
    }
    std::vector<Datagram> Poll() { return server.Poll(clock.Now()); }

    RecordingDmx dmx;
    ScriptedHost host;
    remote::DeskModal modal;
    remote::ModalTrackingHost tracked{host, modal};
    Program program{dmx, tracked};
    ManualClock clock;
    remote::RemoteCore core{program, modal};
    std::ostringstream err;
    remote::OscServer server;
};

TEST(OscServer, ANewClientGetsTheWholeStateAndThenTheChangesItMade) {
    OscRig r;
    EXPECT_TRUE(r.Send(Encode(Int("/lumiroute/colour", 3))).empty());
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
    const auto first = Read(r.Poll(), kA);
    EXPECT_TRUE(Has(first, "/lumiroute/steptime \"01:00\""));
    EXPECT_TRUE(Has(first, "/lumiroute/colour 3"));
    EXPECT_TRUE(Has(first, "/lumiroute/pantilt 128 128"));
    // Big as it is, every datagram stays below the MTU.
    for (const Datagram& d : r.Poll()) EXPECT_LE(d.bytes.size(), remote::kMaxDatagram);
}

TEST(OscServer, OneClientsChangeReachesTheOtherWithinOneFrameTime) {
    OscRig r;
    r.Send(Encode({"/lumiroute/ping"}), kA);
    r.Send(Encode({"/lumiroute/ping"}), kB);
    r.Poll();  // both took their state
    r.clock.Advance(100);
    r.Send(Encode(Int("/lumiroute/gobo/4", 1)), kA);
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
    r.Send(Encode({"/lumiroute/ping"}), kA);
    r.Poll();
    r.clock.Advance(50);
    r.program.Input([&] { r.program.Window.Get<SpeedButton>("VFarbe5").Click(); });
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/colour 5"));
    for (const char* path : {"/lumiroute/edit", "/lumiroute/step/forward", "/lumiroute/end", "/lumiroute/play"})
        r.Send(Encode({path}), kA);
    r.clock.Advance(50);
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/playing T"));
    r.clock.Advance(1000);
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/step 2"));
}

TEST(OscServer, PingIsAnsweredWithTheSameArgumentsAndStateAgainOnRequest) {
    OscRig r;
    const auto pong = Read(r.Send(Encode({"/lumiroute/ping",
                                          [](lo_message m) {
                                              lo_message_add_int32(m, 7);
                                              lo_message_add_string(m, "x");
                                          }})),
                           kA);
    EXPECT_EQ(pong, std::vector<std::string>{"/lumiroute/pong 7 \"x\""});
    r.Poll();
    r.clock.Advance(100);
    EXPECT_TRUE(Read(r.Poll(), kA).empty());
    r.Send(Encode({"/lumiroute/state"}));
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/scene 1"));
}

TEST(OscServer, WrongMessagesGetOneErrorAndChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"unknown", Encode(Int("/lumiroute/colours", 3)),
         "/lumiroute/error \"/lumiroute/colours\" \"unknown command\""},
        {"out of range", Encode(Int("/lumiroute/colour", 9)), "/lumiroute/error \"/lumiroute/colour\" \"takes 1..8\""},
        {"wrong type", Encode({"/lumiroute/pan", [](lo_message m) { lo_message_add_string(m, "left"); }}),
         "/lumiroute/error \"/lumiroute/pan\" \"expects 0..255 or 0.0..1.0\""},
        {"not ours", Encode(Int("/other/colour", 3)), "/lumiroute/error \"/other/colour\" \"unknown address\""},
        {"no pattern match", Encode(Int("/lumiroute/col*/9", 1)),
         "/lumiroute/error \"/lumiroute/col*/9\" \"matches no command\""},
        {"not OSC", {'h', 'e', 'l', 'l', 'o'}, "/lumiroute/error \"\" \"not an OSC message\""},
        {"disabled", Encode({"/lumiroute/play"}), "/lumiroute/error \"/lumiroute/play\" \"BtnPlay is disabled\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OscRig r;
        EXPECT_EQ(Read(r.Send(c.bytes), kA), std::vector<std::string>{c.error});
        EXPECT_TRUE(r.dmx.calls.empty());
    }
    // Rate-limited: a flood gets a few errors a second, not one each.
    OscRig r;
    std::size_t errors = 0;
    for (int i = 0; i < 100; ++i) errors += r.Send(Encode(Int("/lumiroute/colour", 9))).size();
    EXPECT_EQ(errors, 5U);
    r.clock.Advance(1000);
    EXPECT_EQ(r.Send(Encode(Int("/lumiroute/colour", 9))).size(), 1U);
}

TEST(OscServer, BundlesRunInOrderAndPatternsMatchAsOscDefines) {
    OscRig r;
    r.Send(EncodeBundle({Int("/lumiroute/colour", 2), Int("/lumiroute/gobo", 3), Int("/lumiroute/colour", 4)}));
    EXPECT_EQ(r.dmx.SentOn(5), (std::vector<int>{22, 22, 52}));
    r.dmx.Clear();
    // {a,b} alternatives, [] and ?: each matching command runs, in vocabulary order.
    r.Send(Encode(Int("/lumiroute/effect/[2-3]", 1)));
    EXPECT_EQ(r.dmx.SentOn(8), (std::vector<int>{0, 127}));
    r.dmx.Clear();
    r.Send(Encode(Int("/lumiroute/colour/{1,8}", 1)));
    EXPECT_EQ(r.dmx.SentOn(5), (std::vector<int>{0, 116}));
}

TEST(OscServer, AFaderGetsItsFeedbackAsFloats) {
    OscRig r;
    r.Send(Encode({"/lumiroute/pantilt", [](lo_message m) {
                       lo_message_add_float(m, 1.0F);
                       lo_message_add_float(m, 0.0F);
                   }}));
    EXPECT_EQ(r.dmx.SentOn(1).back(), 255);
    EXPECT_EQ(r.dmx.SentOn(2).back(), 0);
    const auto out = Read(r.Poll(), kA);
    EXPECT_TRUE(Has(out, "/lumiroute/pantilt 1f 0f"));
    EXPECT_TRUE(Has(out, "/lumiroute/pan 255"));  // its own path came as an int
    r.clock.Advance(50);
    r.Send(Encode(Float("/lumiroute/speed", 0.5F)));
    EXPECT_TRUE(Has(Read(r.Poll(), kA), "/lumiroute/speed 0.5f"));
}

TEST(OscServer, StrangersAreDroppedUnansweredAndCounted) {
    OscRig r({{0xC0000200, 24}});                                                                  // 192.0.2.0/24
    EXPECT_TRUE(r.Send(Encode(Int("/lumiroute/colour", 3)), Endpoint{0xC6336401, 9000}).empty());  // 198.51.100.1
    EXPECT_TRUE(r.Send(Encode(Int("/lumiroute/colour", 3)), kA).empty());
    EXPECT_EQ(r.server.Dropped(), 2U);
    EXPECT_TRUE(r.dmx.calls.empty());
    EXPECT_EQ(r.server.Clients(), 0U);
    // One line, the first time.
    const std::string said = r.err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);
    r.Send(Encode(Int("/lumiroute/colour", 3)), Endpoint{0xC0000215, 9000});  // 192.0.2.21
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
}

TEST(OscServer, FeedbackGoesToTheReplyPortAndQuietClientsAreForgotten) {
    OscRig r({{0x7F000000, 8}}, 9001);
    r.Send(Encode({"/lumiroute/ping"}), kA);
    r.Send(Encode({"/lumiroute/ping"}), kB);  // the same host: one client at its reply port
    EXPECT_EQ(r.server.Clients(), 1U);
    EXPECT_FALSE(Read(r.Poll(), Endpoint{kLocal, 9001}).empty());
    r.clock.Advance(remote::kClientTimeoutMs + 1);
    r.program.Input([&] { r.program.Window.Get<SpeedButton>("VFarbe5").Click(); });
    EXPECT_TRUE(r.Poll().empty());
    EXPECT_EQ(r.server.Clients(), 0U);
}

}  // namespace
}  // namespace lumiroute::testing
