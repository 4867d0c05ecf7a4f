// SPDX-License-Identifier: GPL-3.0-or-later
// What every network output owes the program, whatever its protocol: one suite run
// against Art-Net, sACN and OLA. Each output sends for real, over loopback, to a
// stand-in node or daemon that decodes what arrives; time is a manual clock, so no
// keep-alive goes out unless a test asks for one and a quiet window proves silence.
// What only one protocol does lives in that output's own test file.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"

#include "dmx/artnet_dmx.h"
#include "dmx/frame_pacer.h"
#include "dmx/sacn_dmx.h"
#include "dmx/sacn_packet.h"
#include "dmx/universe.h"

#ifdef LUMIROUTE_HAVE_OLA
#include "dmx/ola_dmx.h"
#include "fake_ola_daemon.h"
#endif

namespace lumiroute {
namespace {

using testing::ManualPacerClock;
using testing::ReceivedFrame;
using testing::UdpReceiver;

using namespace std::chrono_literals;
using Packet = UdpReceiver::Packet;

// How long to wait for a frame that should come, and to listen for one that should not.
// Everything here is sent on loopback by the time the call returns, so the quiet window
// only has to cover delivery.
constexpr auto kArrival = 2000ms;
constexpr auto kQuiet = 150ms;
// After the first frame, how long a gap ends a burst.
constexpr auto kSettle = 20ms;

// The frames that reach `node`: waits at most `limit` for the first, then takes whatever
// follows without a pause. `decode` drops what is not a data frame, and a dropped packet
// does not cut the wait short.
template <typename Decode>
std::vector<ReceivedFrame> ReceiveFrames(UdpReceiver& node, std::chrono::milliseconds limit, Decode decode) {
    using Clock = std::chrono::steady_clock;
    std::vector<ReceivedFrame> frames;
    const auto deadline = Clock::now() + limit;
    for (int i = 0; i < 1000; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto packet = node.Receive(frames.empty() ? std::max(left, 0ms) : kSettle);
        if (!packet) break;
        if (auto frame = decode(*packet)) frames.push_back(*frame);
    }
    return frames;
}

// ---- One adapter per output: the output on a manual clock, and what reached the far end.

struct ArtNetOutput {
    static constexpr const char* kName = "ArtNet";
    static int UniverseOf(int port) { return port - 1; }

    ArtNetOutput() : dmx(node.Address(), Options()) {}
    ArtNetOptions Options() {
        ArtNetOptions o;
        o.clock = &clock;
        o.err = &err;
        return o;
    }

    void Poll() { dmx.Poll(); }
    void Sync() {}
    std::vector<ReceivedFrame> Frames(std::chrono::milliseconds limit) {
        return ReceiveFrames(node, limit, [](const Packet& p) -> std::optional<ReceivedFrame> {
            static constexpr std::uint8_t kId[] = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50};
            if (p.size() < 18 || !std::equal(std::begin(kId), std::end(kId), p.begin())) {
                ADD_FAILURE() << "not an ArtDmx packet: " << p.size() << " bytes";
                return std::nullopt;
            }
            ReceivedFrame f;
            f.universe = p[15] << 8 | p[14];
            const std::size_t slots = std::min<std::size_t>(p[16] << 8 | p[17], p.size() - 18);
            std::copy_n(p.begin() + 18, std::min(slots, f.levels.size()), f.levels.begin());
            return f;
        });
    }

    ManualPacerClock clock;
    std::ostringstream err;
    UdpReceiver node;
    ArtNetDmx dmx;
};

struct SacnOutput {
    static constexpr const char* kName = "Sacn";
    static int UniverseOf(int port) { return port; }

    SacnOutput() : dmx("127.0.0.1", Options()) {}
    SacnOptions Options() {
        SacnOptions o;
        o.clock = &clock;
        o.err = &err;
        o.cid = SacnCid{1, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 16};  // never the user's CID file
        o.udp_port = node.Port();
        return o;
    }

    void Poll() { dmx.Poll(); }
    void Sync() {}
    std::vector<ReceivedFrame> Frames(std::chrono::milliseconds limit) {
        return ReceiveFrames(node, limit, [](const Packet& p) -> std::optional<ReceivedFrame> {
            if (p.size() < kSacnHeaderSize || p[125] != 0) {
                ADD_FAILURE() << "not an sACN data packet: " << p.size() << " bytes";
                return std::nullopt;
            }
            // The goodbye at close is sACN's own (sacn_test.cpp); receivers take it as the
            // stream's end, not as levels.
            if (p[112] & kSacnStreamTerminated) return std::nullopt;
            ReceivedFrame f;
            f.universe = p[113] << 8 | p[114];
            const std::size_t slots = std::min<std::size_t>((p[123] << 8 | p[124]) - 1, p.size() - kSacnHeaderSize);
            std::copy_n(p.begin() + kSacnHeaderSize, std::min(slots, f.levels.size()), f.levels.begin());
            return f;
        });
    }

    ManualPacerClock clock;
    std::ostringstream err;
    UdpReceiver node;
    SacnDmx dmx;
};

#ifdef LUMIROUTE_HAVE_OLA
struct OlaOutput {
    static constexpr const char* kName = "Ola";
    static int UniverseOf(int port) { return port; }

    OlaOutput() : dmx(Options()) {}
    OlaOptions Options() {
        olad.Listen();  // before the output exists: its opens find olad answering
        OlaOptions o;
        o.server_port = olad.Port();
        o.clock = &clock;
        o.err = &err;
        return o;
    }

    void Poll() { dmx.Poll(); }
    // Frames leave through the link thread; wait until it has written them.
    void Sync() { EXPECT_TRUE(dmx.Flush(kArrival)); }
    std::vector<ReceivedFrame> Frames(std::chrono::milliseconds limit) { return olad.Frames(limit); }

    ManualPacerClock clock;
    std::ostringstream err;
    testing::FakeOlaDaemon olad;
    OlaDmx dmx;
};
#endif

// ---- Helpers on any adapter --------------------------------------------------------

// One user event: what it changed leaves at once, since each is spaced past the rate limit.
using Sets = std::vector<std::pair<int, int>>;  // channel, value

template <typename Output>
void Event(Output& out, const Sets& sets = {}) {
    for (const auto& [channel, value] : sets) out.dmx.DmxSetChannel(channel, value);
    out.clock.Advance(FramePacer::kMinFrameInterval);
    out.dmx.EndOfEvent();
    out.Sync();
}

// The slots that are not 0, as "channel=value ...": readable, and exact about the rest.
std::string Lit(const Universe& levels) {
    std::string s;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i]) s += (s.empty() ? "" : " ") + std::to_string(i + 1) + "=" + std::to_string(levels[i]);
    return s;
}

// The one frame that should have arrived, on the universe of `port`, with these levels.
template <typename Output>
void ExpectOneFrame(Output& out, int port, const std::string& lit) {
    const auto frames = out.Frames(kArrival);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].universe, Output::UniverseOf(port));
    EXPECT_EQ(Lit(frames[0].levels), lit);
}

template <typename Output>
void ExpectQuiet(Output& out) {
    const auto frames = out.Frames(kQuiet);
    EXPECT_TRUE(frames.empty()) << frames.size() << " frames, the first " << Lit(frames.front().levels);
}

// ---- The suite ---------------------------------------------------------------------

template <typename Output>
class NetworkBackendTest : public ::testing::Test {};

struct OutputName {
    template <typename Output>
    static std::string GetName(int) {
        return Output::kName;
    }
};

#ifdef LUMIROUTE_HAVE_OLA
using Outputs = ::testing::Types<ArtNetOutput, SacnOutput, OlaOutput>;
#else
using Outputs = ::testing::Types<ArtNetOutput, SacnOutput>;
#endif
TYPED_TEST_SUITE(NetworkBackendTest, Outputs, OutputName);

TYPED_TEST(NetworkBackendTest, OpensOnPortsOneToThreeAndSendsWhatWasSetBeforeAsAWholeFrame) {
    struct Case {
        int port;
        bool opens;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, true}, {0, false}, {4, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        TypeParam out;
        Event(out, {{1, 11}, {240, 24}, {480, 255}});
        if (c.opens) {
            ASSERT_EQ(out.dmx.DmxOpen(c.port), 1);
            Event(out);
            ExpectOneFrame(out, c.port, "1=11 240=24 480=255");
        } else {
            EXPECT_NE(out.dmx.DmxOpen(c.port), 1);
            Event(out);
            ExpectQuiet(out);
        }
    }
}

TYPED_TEST(NetworkBackendTest, OpeningTwiceIsHarmless) {
    TypeParam out;
    ASSERT_EQ(out.dmx.DmxOpen(2), 1);
    ASSERT_EQ(out.dmx.DmxOpen(2), 1);
    Event(out, {{7, 70}});
    ExpectOneFrame(out, 2, "7=70");

    ASSERT_EQ(out.dmx.DmxOpen(2), 1);
    Event(out, {{8, 80}});
    const auto frames = out.Frames(kArrival);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().universe, TypeParam::UniverseOf(2));
    EXPECT_EQ(Lit(frames.back().levels), "7=70 8=80");
}

TYPED_TEST(NetworkBackendTest, OutOfRangeChannelsAndValuesAreIgnored) {
    TypeParam out;
    ASSERT_EQ(out.dmx.DmxOpen(1), 1);
    Event(out, {{1, 10}, {2, 20}, {480, 48}});
    ExpectOneFrame(out, 1, "1=10 2=20 480=48");

    // Neither lands in a slot of its own nor clamps into the slot it names.
    Event(out, {{0, 5}, {-1, 5}, {481, 5}, {512, 5}, {513, 5}, {2, -1}, {2, 256}, {2, 1000}, {480, 256}, {3, 256}});
    ExpectQuiet(out);
    Event(out, {{3, 30}});
    ExpectOneFrame(out, 1, "1=10 2=20 3=30 480=48");
}

TYPED_TEST(NetworkBackendTest, AnEventThatChangesNothingSendsNothing) {
    TypeParam out;
    ASSERT_EQ(out.dmx.DmxOpen(1), 1);
    Event(out, {{1, 10}});
    ExpectOneFrame(out, 1, "1=10");

    struct Case {
        const char* what;
        Sets sets;
    };
    const Case cases[] = {
        {"no sets", {}},
        {"the same value again", {{1, 10}}},
        {"changed and back within the event", {{1, 99}, {2, 5}, {2, 0}, {1, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Event(out, c.sets);
        ExpectQuiet(out);
    }
    Event(out, {{1, 11}});
    ExpectOneFrame(out, 1, "1=11");
}

TYPED_TEST(NetworkBackendTest, CloseSilencesTheOutputAndClosingTwiceIsHarmless) {
    TypeParam out;
    out.dmx.DmxClose();  // never opened
    ASSERT_EQ(out.dmx.DmxOpen(1), 1);
    Event(out, {{1, 10}});
    ExpectOneFrame(out, 1, "1=10");

    out.dmx.DmxClose();
    out.dmx.DmxClose();
    Event(out, {{1, 20}});
    // Long past any keep-alive that an open output would owe.
    out.clock.Advance(3 * FramePacer::kKeepAliveInterval);
    out.Poll();
    out.Sync();
    ExpectQuiet(out);
}

TYPED_TEST(NetworkBackendTest, ReopenSendsTheWholeStateAtOnceWithWhatWasSetWhileClosed) {
    TypeParam out;
    ASSERT_EQ(out.dmx.DmxOpen(1), 1);
    Event(out, {{1, 10}, {240, 24}});
    ExpectOneFrame(out, 1, "1=10 240=24");

    out.dmx.DmxClose();
    Event(out, {{1, 0}, {480, 48}});
    Event(out, {{200, 2}});
    ExpectQuiet(out);

    // Nothing changes after the open, yet the first event sends everything, on the
    // universe of the port opened last.
    ASSERT_EQ(out.dmx.DmxOpen(3), 1);
    Event(out);
    ExpectOneFrame(out, 3, "200=2 240=24 480=48");
}

}  // namespace
}  // namespace lumiroute
