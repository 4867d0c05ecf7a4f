// SPDX-License-Identifier: GPL-3.0-or-later
// What only the OLA backend does, against a stand-in for olad on loopback: a daemon that
// refuses, stalls, goes away or stops reading. What every network output does is in
// network_backend_test.cpp; the real daemon is exercised by tests/peer.
#ifdef LUMIROUTE_HAVE_OLA

#include "dmx/ola_dmx.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_ola_daemon.h"
#include "network_doubles.h"
#include "stream_lines.h"
#include "temp_folder.h"

#include "dmx/dmx_library.h"
#include "dmx/ola_module.h"

namespace lumiroute {
namespace {

using testing::FakeOlaDaemon;
using testing::Lines;
using testing::ManualPacerClock;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether a frame for `universe` that starts with `first` reaches olad within `limit`.
bool Reaches(FakeOlaDaemon& olad, int universe, std::array<std::uint8_t, 4> first,
             std::chrono::milliseconds limit = 2s) {
    const auto end = Clock::now() + limit;
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        for (const auto& f : olad.Frames(std::max(left, 0ms)))
            if (f.universe == universe && std::equal(first.begin(), first.end(), f.levels.begin())) return true;
    } while (Clock::now() < end);
    return false;
}

struct Backend {
    explicit Backend(std::uint16_t port, std::chrono::milliseconds timeout = 1000ms)
        : dmx(OlaOptions{{&err, &clock}, port, timeout}) {}

    // One event setting channels 1..4, spaced past the rate limit so it leaves at once.
    void Event(std::vector<std::uint8_t> values) {
        clock.Advance(FramePacer::kMinFrameInterval);
        for (int i = 0; i < static_cast<int>(values.size()); ++i) dmx.DmxSetChannel(i + 1, values[i]);
        dmx.EndOfEvent();
        EXPECT_TRUE(dmx.Flush(2s));
    }

    ManualPacerClock clock;
    std::ostringstream err;
    OlaDmx dmx;
};

TEST(OlaDmx, OpenFailsAtOnceWithOneLineWhenNoDaemonListens) {
    FakeOlaDaemon refused;  // bound, not listening: connects are refused
    Backend b(refused.Port());
    const auto start = Clock::now();
    EXPECT_EQ(b.dmx.DmxOpen(1), 0);
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_EQ(Lines(b.err), 1);
    EXPECT_NE(b.err.str().find("127.0.0.1:" + std::to_string(refused.Port())), std::string::npos) << b.err.str();
    // The calls around a failed open stay harmless.
    b.Event({1, 2, 3, 4});
    b.dmx.DmxClose();
    EXPECT_EQ(b.dmx.DmxOpen(9), 0);
    EXPECT_EQ(Lines(b.err), 1);
}

TEST(OlaDmx, OpenGivesUpOnADaemonThatDoesNotAccept) {
    FakeOlaDaemon stuck;
    stuck.Stall();
    const auto start = Clock::now();
    {
        Backend b(stuck.Port(), 200ms);
        EXPECT_EQ(b.dmx.DmxOpen(1), 0);
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_NE(b.err.str().find("in time"), std::string::npos) << b.err.str();
    }
    // Going away does not wait for the connect still hanging on its thread either.
    EXPECT_LT(Clock::now() - start, 4s);
}

TEST(OlaDmx, GoingAwayTakesItsThreadsAlong) {
    FakeOlaDaemon olad;
    olad.Listen();
    const int before = testing::RunningThreads();
    {
        OlaOptions options;
        options.server_port = olad.Port();
        std::ostringstream err;
        options.err = &err;
        OlaDmx dmx(options);  // the steady clock: a pacing thread as well as the link's
        ASSERT_EQ(dmx.DmxOpen(1), 1);
        ASSERT_TRUE(olad.Accept());
        dmx.DmxSetChannel(1, 7);
        dmx.EndOfEvent();
        EXPECT_TRUE(Reaches(olad, 1, {7, 0, 0, 0}));
    }
    EXPECT_EQ(testing::RunningThreads(), before);
}

TEST(OlaDmx, ADaemonThatGoesAwayFailsQuietlyUntilTheNextStart) {
    FakeOlaDaemon olad;
    olad.Listen();
    Backend b(olad.Port());
    ASSERT_EQ(b.dmx.DmxOpen(1), 1);
    ASSERT_TRUE(olad.Accept());
    b.Event({1, 1, 1, 1});
    ASSERT_TRUE(Reaches(olad, 1, {1, 1, 1, 1}));

    olad.Hangup();
    for (std::uint8_t v = 2; v < 40; ++v) b.Event({v, v, v, v});
    b.clock.Advance(FramePacer::kKeepAliveInterval);
    b.dmx.Poll();
    EXPECT_TRUE(b.dmx.Flush(2s));
    EXPECT_EQ(Lines(b.err), 1) << b.err.str();
    EXPECT_NE(b.err.str().find("until the next Start"), std::string::npos) << b.err.str();

    // Stop and Start connect afresh; the first frame through says so once.
    b.dmx.DmxClose();
    ASSERT_EQ(b.dmx.DmxOpen(1), 1);
    ASSERT_TRUE(olad.Accept());
    b.Event({50, 51, 52, 53});
    EXPECT_TRUE(Reaches(olad, 1, {50, 51, 52, 53}));
    EXPECT_EQ(Lines(b.err), 2) << b.err.str();
    EXPECT_NE(b.err.str().find("again"), std::string::npos) << b.err.str();
}

TEST(OlaDmx, ADaemonThatStopsReadingNeverHoldsUpTheCaller) {
    FakeOlaDaemon olad;
    olad.ShrinkWindow();
    olad.Listen();
    Backend b(olad.Port());
    ASSERT_EQ(b.dmx.DmxOpen(1), 1);
    ASSERT_TRUE(olad.Accept());  // and never reads: the client's socket fills up
    const auto start = Clock::now();
    auto slowest = Clock::duration::zero();
    int events = 0;
    while (Lines(b.err) == 0 && events < 200000 && Clock::now() - start < 20s) {
        b.clock.Advance(FramePacer::kMinFrameInterval);
        b.dmx.DmxSetChannel(1, events % 256);
        b.dmx.DmxSetChannel(2, events / 256 % 256);
        const auto before = Clock::now();
        b.dmx.EndOfEvent();
        slowest = std::max(slowest, Clock::now() - before);
        ++events;
        b.dmx.Flush(50ms);
    }
    // The client gives up on a connection it cannot write to, and says so once.
    EXPECT_EQ(Lines(b.err), 1) << "after " << events << " frames: " << b.err.str();
    EXPECT_LT(slowest, 100ms);
    for (int i = 0; i < 100; ++i) b.Event({1, 2, 3, static_cast<std::uint8_t>(i)});
    EXPECT_EQ(Lines(b.err), 1) << b.err.str();
}

// The program gets its OLA output only through the module; this one is the build's.
TEST(OlaModule, LoadsFromTheFirstCandidateThatExistsAndDrivesOlad) {
    FakeOlaDaemon olad;
    olad.Listen();
    std::ostringstream err;
    OlaOptions options;
    options.server_port = olad.Port();
    options.err = &err;
    auto dmx = LoadOlaOutput({"/nonexistent/" + std::string(kOlaModuleName), LUMIROUTE_OLA_MODULE_FILE}, options,
                             "LUMIROUTE_DMX=ola", err);
    ASSERT_EQ(dynamic_cast<FailingDmx*>(dmx.get()), nullptr) << static_cast<FailingDmx&>(*dmx).Reason();
    ASSERT_EQ(dmx->DmxOpen(2), 1);
    ASSERT_TRUE(olad.Accept());
    dmx->DmxSetChannel(1, 9);
    dmx->DmxSetChannel(4, 250);
    dmx->EndOfEvent();
    EXPECT_TRUE(Reaches(olad, 2, {9, 0, 0, 250}));
    dmx.reset();
    EXPECT_EQ(err.str(), "");
}

TEST(OlaModule, WhatCannotLoadFailsAtOpenWithTheReason) {
    testing::TempFolder folder;
    const std::string not_a_module = folder.Path(kOlaModuleName);
    std::ofstream(not_a_module) << "not ELF\n";
    Dl_info libstdcxx{};  // a real shared library, without the entry point
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::terminate), &libstdcxx), 0);
    struct Case {
        std::vector<std::string> candidates;
        const char* why;
    };
    const Case cases[] = {
        {{}, "not installed"},
        {{folder.Path("none.so")}, "not installed"},
        {{folder.Path("")}, "not installed"},  // a folder is no module
        {{not_a_module}, "cannot load"},
        {{libstdcxx.dli_fname}, "another build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.candidates.empty() ? "(none)" : c.candidates.front());
        std::ostringstream err;
        auto dmx = LoadOlaOutput(c.candidates, OlaOptions{}, "LUMIROUTE_DMX=ola", err);
        const auto* failing = dynamic_cast<FailingDmx*>(dmx.get());
        ASSERT_NE(failing, nullptr);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(dmx->DmxOpen(1), 0);
        EXPECT_EQ(Lines(err), 1);
        EXPECT_NE(err.str().find(std::string("LUMIROUTE_DMX=ola: ") + "the OLA output"), std::string::npos)
            << err.str();
        EXPECT_NE(err.str().find(c.why), std::string::npos) << err.str();
    }
}

// Only where the program's own file is, never the current folder or the environment.
TEST(OlaModule, CandidatesFollowTheProgramsOwnFile) {
    const auto candidates = OlaModuleCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string folder = std::string(self).substr(0, std::string(self).rfind('/') + 1);
    // The installed layout: the package's lib folder beside the program's bin folder.
    const std::string parent = folder.substr(0, folder.rfind('/', folder.size() - 2) + 1);
    EXPECT_EQ(candidates.front().rfind(parent, 0), 0u) << candidates.front();
    EXPECT_EQ(candidates.front().find(".."), std::string::npos) << candidates.front();
    EXPECT_NE(candidates.front().find("/lumiroute/" + std::string(kOlaModuleName)), std::string::npos);
    EXPECT_EQ(candidates.back(), folder + kOlaModuleName);
}

}  // namespace
}  // namespace lumiroute

#endif
