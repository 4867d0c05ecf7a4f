// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/frame_pacer.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"

namespace lumiroute {
namespace {

using testing::ManualPacerClock;

using namespace std::chrono_literals;
using TimePoint = PacerClock::time_point;

constexpr auto kInterval = FramePacer::kMinFrameInterval;
constexpr auto kKeepAlive = FramePacer::kKeepAliveInterval;

TimePoint At(std::chrono::steady_clock::duration d) { return TimePoint{} + d; }

struct Frame {
    TimePoint at;
    Universe data;
};

class FramePacerTest : public ::testing::Test {
protected:
    // Moves the clock to `until`, polling at every wake-up on the way as the pacer's
    // thread would.
    void RunUntil(TimePoint until) {
        for (int i = 0; i < 10000; ++i) {
            const TimePoint next = pacer_.NextWake();
            if (next > until) break;
            if (next > clock_.Now()) clock_.Set(next);
            pacer_.Poll();
        }
        clock_.Set(until);
    }
    void RunFor(std::chrono::steady_clock::duration d) { RunUntil(clock_.Now() + d); }

    void Event(int channel, int value) {
        pacer_.SetChannel(channel, value);
        pacer_.EndOfEvent();
    }

    ManualPacerClock clock_;
    std::vector<Frame> frames_;  // what the sink took
    bool full_ = false;          // the transport's buffer is full: the sink takes nothing
    int refused_ = 0;
    FramePacer pacer_{clock_, [this](const Universe& u) {
                          if (full_) {
                              ++refused_;
                              return Handoff::WouldBlock;
                          }
                          frames_.push_back({clock_.Now(), u});
                          return Handoff::Taken;
                      }};
};

TEST_F(FramePacerTest, OnlyEventsThatChangeTheUniverseSend) {
    pacer_.Open();
    Event(1, 10);
    ASSERT_EQ(frames_.size(), 1u) << "a frame the rate limit allows leaves at once";
    EXPECT_EQ(frames_[0].data[0], 10);

    clock_.Advance(100ms);
    pacer_.EndOfEvent();      // nothing touched
    Event(1, 10);             // same level again
    pacer_.SetChannel(2, 9);  // changed and put back within one event
    pacer_.SetChannel(2, 0);
    pacer_.EndOfEvent();
    RunFor(500ms);  // inside the keep-alive interval
    EXPECT_EQ(frames_.size(), 1u);

    Event(2, 20);
    ASSERT_EQ(frames_.size(), 2u);
    EXPECT_EQ(frames_[1].data[0], 10);
    EXPECT_EQ(frames_[1].data[1], 20);
}

TEST_F(FramePacerTest, OutOfRangeChannelsAndValuesAreIgnored) {
    pacer_.Open();
    for (auto [channel, value] : {std::pair{0, 99}, {481, 99}, {2, 256}, {3, -1}}) pacer_.SetChannel(channel, value);
    pacer_.SetChannel(480, 255);
    pacer_.EndOfEvent();
    ASSERT_EQ(frames_.size(), 1u);
    Universe expected{};
    expected[479] = 255;
    EXPECT_EQ(frames_[0].data, expected);
}

TEST_F(FramePacerTest, BurstIsRateLimitedAndEndsWithWholeLastFrame) {
    pacer_.Open();
    constexpr int kEvents = 200;
    for (int i = 1; i <= kEvents; ++i) {
        // Both channels move together in every event: a frame where they differ
        // would be one caught half-way through an event.
        pacer_.SetChannel(1, i);
        pacer_.SetChannel(480, i);
        pacer_.EndOfEvent();
        RunFor(1ms);
    }
    const TimePoint last_event = clock_.Now() - 1ms;
    RunFor(500ms);

    ASSERT_GE(frames_.size(), 2u);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames_[i].data[0], frames_[i].data[479]);
        if (i == 0) continue;
        const auto gap = frames_[i].at - frames_[i - 1].at;
        EXPECT_GE(gap, kInterval);
        // Events keep coming, so a frame leaves as soon as the limit allows.
        EXPECT_LT(gap, kInterval + 1ms);
    }
    EXPECT_EQ(frames_.back().data[0], kEvents);
    EXPECT_LE(frames_.back().at, last_event + kInterval);
}

TEST_F(FramePacerTest, IdleOpenOutputRepeatsLastFrameEverySecond) {
    pacer_.Open();
    clock_.Advance(5ms);
    Event(100, 42);
    RunFor(2500ms);
    ASSERT_EQ(frames_.size(), 3u);
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        EXPECT_EQ(frames_[i].at, At(5ms) + static_cast<int>(i) * kKeepAlive) << i;
        EXPECT_EQ(frames_[i].data, frames_[0].data) << i;
    }
}

TEST_F(FramePacerTest, KeepAliveNeverDelaysAChange) {
    pacer_.Open();
    Event(1, 1);
    RunUntil(At(kKeepAlive));
    ASSERT_EQ(frames_.size(), 2u);
    ASSERT_EQ(frames_[1].at, At(kKeepAlive)) << "keep-alive";

    clock_.Advance(1ms);
    Event(1, 2);
    ASSERT_EQ(frames_.size(), 3u) << "held back by the keep-alive 1 ms before";
    EXPECT_EQ(frames_[2].at, At(kKeepAlive + 1ms));

    // The rate limit still holds between changes.
    clock_.Advance(1ms);
    Event(1, 3);
    EXPECT_EQ(frames_.size(), 3u);
    RunFor(100ms);
    ASSERT_EQ(frames_.size(), 4u);
    EXPECT_EQ(frames_[3].at, frames_[2].at + kInterval);
    EXPECT_EQ(frames_[3].data[0], 3);
}

TEST_F(FramePacerTest, FrameTheSinkCouldNotTakeIsRetriedFromPollWithTheLatestState) {
    pacer_.Open();
    full_ = true;
    pacer_.SetChannel(1, 1);
    EXPECT_TRUE(pacer_.EndOfEvent()) << "the runner must be woken for the retry";
    EXPECT_EQ(refused_, 1);
    EXPECT_EQ(pacer_.NextWake(), At(FramePacer::kRetryInterval));
    Event(2, 2);  // before the retry is due: folds in, tries nothing
    EXPECT_EQ(refused_, 1);

    RunFor(5ms);  // still full: one try per retry interval, no spinning
    EXPECT_TRUE(frames_.empty());
    EXPECT_GE(refused_, 5);
    EXPECT_LE(refused_, 7);

    full_ = false;
    RunFor(5ms);
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_EQ(frames_[0].at, At(6ms));
    EXPECT_EQ(frames_[0].data[0], 1);
    EXPECT_EQ(frames_[0].data[1], 2);

    // The rate limit counts from the frame that went out, not from the refused tries.
    Event(3, 3);
    EXPECT_EQ(frames_.size(), 1u);
    RunFor(kInterval);
    ASSERT_EQ(frames_.size(), 2u);
    EXPECT_EQ(frames_[1].at, At(6ms) + kInterval);
}

TEST_F(FramePacerTest, KeepAliveTheSinkCouldNotTakeIsRetriedAndCloseEndsTheRetries) {
    pacer_.Open();
    Event(1, 7);
    full_ = true;
    RunUntil(At(kKeepAlive + 2ms));
    EXPECT_EQ(frames_.size(), 1u);
    EXPECT_EQ(refused_, 3);
    full_ = false;
    RunFor(1ms);
    ASSERT_EQ(frames_.size(), 2u);
    EXPECT_EQ(frames_[1].at, At(kKeepAlive + 3ms));
    EXPECT_EQ(frames_[1].data[0], 7);

    full_ = true;
    Event(1, 8);
    pacer_.Close();
    EXPECT_EQ(pacer_.NextWake(), TimePoint::max());
}

TEST_F(FramePacerTest, CloseSilencesEverythingUntilReopenWhichSendsTheWholeFrame) {
    pacer_.Open();
    Event(1, 1);
    clock_.Advance(1ms);
    Event(2, 2);     // waits for the rate limit...
    pacer_.Close();  // ...and is dropped with the close
    pacer_.Close();  // harmless twice
    Event(3, 3);     // kept for after the reopen
    RunFor(3 * kKeepAlive);
    EXPECT_EQ(frames_.size(), 1u) << "data or keep-alive after close";
    EXPECT_EQ(pacer_.NextWake(), TimePoint::max());

    pacer_.Open();
    pacer_.EndOfEvent();  // nothing changed since the close
    ASSERT_EQ(frames_.size(), 2u) << "the opening event sends the whole state";
    EXPECT_EQ(frames_[1].data[0], 1);
    EXPECT_EQ(frames_[1].data[1], 2);
    EXPECT_EQ(frames_[1].data[2], 3);
}

TEST_F(FramePacerTest, EachOpenForcesTheNextEventsFrame) {
    pacer_.Open();
    pacer_.EndOfEvent();
    pacer_.EndOfEvent();
    EXPECT_EQ(frames_.size(), 1u);

    clock_.Advance(100ms);
    pacer_.Open();  // already open: a node may have started listening on a new universe
    pacer_.EndOfEvent();
    EXPECT_EQ(frames_.size(), 2u);
}

TEST_F(FramePacerTest, OpenWithoutEventsStillKeepsAlive) {
    Event(1, 5);  // before the first open
    pacer_.Open();
    RunFor(kKeepAlive - 1ms);
    EXPECT_TRUE(frames_.empty());
    RunFor(1ms);
    ASSERT_EQ(frames_.size(), 1u);
    EXPECT_EQ(frames_[0].data[0], 5);
}

// A step's frame handed over ahead of its tick: `level` on channel 1, due at `due`.
class HeldFrameTest : public FramePacerTest {
protected:
    void SetUp() override {
        pacer_.Open();
        Event(1, 10);  // the step on show, out at 0
        Hold(100ms, 20);
    }
    void Hold(std::chrono::steady_clock::duration due, std::uint8_t level) {
        const std::uint8_t levels[] = {level};
        held_wake_ = pacer_.Hold(At(due), levels);
    }
    // What the sink took after the first frame: (ms, channel 1).
    std::vector<std::pair<long long, int>> Sent() const {
        std::vector<std::pair<long long, int>> out;
        for (std::size_t i = 1; i < frames_.size(); ++i)
            out.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(frames_[i].at - At(0ms)).count(),
                             frames_[i].data[0]);
        return out;
    }
    using Sends = std::vector<std::pair<long long, int>>;
    bool held_wake_ = false;
};

TEST_F(HeldFrameTest, LeavesAtItsDueTimeAndTheTickItStoodForSendsNothingMore) {
    EXPECT_TRUE(held_wake_) << "the runner must learn of it";
    EXPECT_EQ(pacer_.NextWake(), At(100ms));
    RunUntil(At(100ms));
    EXPECT_EQ(Sent(), (Sends{{100, 20}}));

    // The tick itself runs 40 ms late and makes the same frame: nothing new.
    clock_.Advance(40ms);
    Event(1, 20);
    RunFor(500ms);
    EXPECT_EQ(Sent(), (Sends{{100, 20}}));
    RunFor(600ms);
    EXPECT_EQ(Sent(), (Sends{{100, 20}, {1100, 20}})) << "the keep-alive counts from the held frame";
}

// The next event settles the held frame by its due time, at its first change of a
// channel or at its end, whichever comes first.
struct SettleCase {
    const char* name;
    std::chrono::milliseconds event_at;  // the pacer's thread has not run by then
    bool sets;                           // the event changes channel 1 to 30, or touches nothing
    std::vector<std::pair<long long, int>> sent;
};

class HeldFrameSettleTest : public HeldFrameTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(HeldFrameSettleTest, TheNextEventDropsItBeforeItsDueTimeAndSendsItFirstAfter) {
    SCOPED_TRACE(GetParam().name);
    clock_.Set(At(GetParam().event_at));
    if (GetParam().sets) pacer_.SetChannel(1, 30);
    pacer_.EndOfEvent();
    RunUntil(At(200ms));
    EXPECT_EQ(Sent(), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFrameSettleTest,
    ::testing::Values(
        SettleCase{"STOP before the due time: the step never goes out", 99ms, true, {{99, 30}}},
        SettleCase{"an event that sends nothing, before: the step is dropped", 99ms, false, {}},
        // The rate limit's 22.727 ms shows rounded down.
        SettleCase{"after the due time: the step first, the event at the limit", 101ms, true, {{101, 20}, {123, 30}}},
        SettleCase{"an event that sends nothing, after: the step still goes", 101ms, false, {{101, 20}}}));

TEST_F(HeldFrameTest, ATickThatComesOutOtherwiseCorrectsTheWire) {
    RunUntil(At(100ms));
    clock_.Advance(5ms);
    Event(1, 25);
    RunFor(100ms);
    EXPECT_EQ(Sent(), (Sends{{100, 20}, {122, 25}})) << "after the rate limit, from the held frame";
}

TEST_F(HeldFrameTest, NeverBeatsTheRateLimitAndFoldsWithWaitingChanges) {
    // Steps of 10 ms: each due before the limit lets a frame out.
    clock_.Set(At(0ms));
    Hold(10ms, 20);
    RunUntil(At(10ms));
    EXPECT_EQ(Sent(), Sends{}) << "the last change left at 0";
    Event(1, 20);  // its tick
    Hold(20ms, 30);
    RunUntil(At(20ms));
    Event(1, 30);
    Hold(30ms, 40);
    RunUntil(At(50ms));
    EXPECT_EQ(Sent(), (Sends{{22, 30}, {45, 40}})) << "44 frames a second, each the latest state";
}

TEST_F(HeldFrameTest, CloseDropsItAndAFrameLikeTheLastIsNotHeld) {
    pacer_.Close();
    RunUntil(At(200ms));
    EXPECT_EQ(Sent(), Sends{});

    pacer_.Open();
    Event(1, 10);
    Hold(300ms, 10);
    EXPECT_FALSE(held_wake_);
    EXPECT_EQ(pacer_.NextWake(), At(200ms) + kKeepAlive);
}

}  // namespace
}  // namespace lumiroute
