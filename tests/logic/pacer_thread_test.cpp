// SPDX-License-Identifier: GPL-3.0-or-later
// The pacer's thread on a clock the test moves by hand: nothing falls due unless the
// test says so, so what is checked is which thread sends and that a wake is heard,
// never how soon. The thread may sleep a minute here, so a lost wake fails a bounded
// wait instead of being covered by the usual one-second nap.
#include "dmx/frame_pacer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace lumiroute {
namespace {

using namespace std::chrono_literals;

constexpr auto kLongSleep = 60000ms;
// Bounds every wait for the thread; far below kLongSleep, far above a busy machine's lag.
constexpr auto kPatience = 10s;

// A manual clock that counts how often the pacer's thread reads it, and can act in the
// middle of one of those reads: the thread reads it once inside Poll and once after,
// so the second read of a round is the moment between its poll and its sleep.
class WatchedClock : public PacerClock {
public:
    time_point Now() const override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            if (std::this_thread::get_id() != owner_ && ++thread_reads_ == hook_at_) hook = std::move(hook_);
        }
        cv_.notify_all();
        if (hook) hook();
        std::lock_guard lock(mutex_);
        return now_;
    }
    void Advance(std::chrono::steady_clock::duration d) {
        std::lock_guard lock(mutex_);
        now_ += d;
    }
    bool WaitForThreadReads(int n) const {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kPatience, [&] { return thread_reads_ >= n; });
    }
    // Runs `hook` on the pacer's thread during its read number `n`.
    void AtThreadRead(int n, std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        hook_at_ = n;
        hook_ = std::move(hook);
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    time_point now_{};
    mutable int thread_reads_ = 0;
    int hook_at_ = 0;
    mutable std::function<void()> hook_;
};

class PacerThreadTest : public ::testing::Test {
protected:
    struct Sent {
        int channel1;
        bool from_caller;
    };

    std::vector<Sent> WaitForFrames(std::size_t n) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, kPatience, [&] { return sent_.size() >= n; });
        return sent_;
    }
    void Event(int value) {
        pacer_.SetChannel(1, value);
        if (pacer_.EndOfEvent()) thread_->Wake();
    }

    WatchedClock clock_;
    const std::thread::id caller_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Sent> sent_;
    FramePacer pacer_{clock_, [this](const Universe& u) {
                          {
                              std::lock_guard lock(mutex_);
                              sent_.push_back({u[0], std::this_thread::get_id() == caller_});
                          }
                          cv_.notify_all();
                          return Handoff::Taken;
                      }};
    std::optional<PacerThread> thread_{std::in_place, pacer_, clock_, nullptr, kLongSleep};
};

TEST_F(PacerThreadTest, SendsWhatFallsDueFromItsOwnThread) {
    pacer_.Open();
    thread_->Wake();
    Event(10);  // the rate limit allows it: it leaves on the caller's thread
    Event(20);  // held back by the rate limit: the thread sends it
    clock_.Advance(FramePacer::kMinFrameInterval);
    thread_->Wake();
    auto sent = WaitForFrames(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].from_caller);
    EXPECT_EQ(sent[1].channel1, 20);
    EXPECT_FALSE(sent[1].from_caller);

    clock_.Advance(FramePacer::kKeepAliveInterval);
    thread_->Wake();
    sent = WaitForFrames(3);
    ASSERT_EQ(sent.size(), 3u) << "the keep-alive";
    EXPECT_EQ(sent[2].channel1, 20);
    EXPECT_FALSE(sent[2].from_caller);
}

TEST_F(PacerThreadTest, AStepHeldAheadLeavesFromItsThread) {
    pacer_.Open();
    thread_->Wake();
    Event(10);
    clock_.Advance(FramePacer::kMinFrameInterval);
    const std::uint8_t step[] = {20};
    // Due now, and nothing on the caller's side will settle it: only the thread sends it.
    ASSERT_TRUE(pacer_.Hold(clock_.Now(), step));
    thread_->Wake();
    const auto sent = WaitForFrames(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].channel1, 20);
    EXPECT_FALSE(sent[1].from_caller);
}

TEST_F(PacerThreadTest, AWakeWhileItSleepsIsHeard) {
    // Closed, nothing is due: the thread polls once and sleeps as long as it may.
    ASSERT_TRUE(clock_.WaitForThreadReads(2));
    pacer_.Open();
    clock_.Advance(FramePacer::kKeepAliveInterval);
    thread_->Wake();
    EXPECT_EQ(WaitForFrames(1).size(), 1u);
}

TEST_F(PacerThreadTest, AWakeBetweenItsPollAndItsSleepIsHeard) {
    ASSERT_TRUE(clock_.WaitForThreadReads(2));  // closed: asleep after its first round
    // In its second round the output opens and falls due after its poll found it
    // closed, before it sleeps on that answer.
    clock_.AtThreadRead(4, [this] {
        pacer_.Open();
        clock_.Advance(FramePacer::kKeepAliveInterval);
        thread_->Wake();
    });
    thread_->Wake();
    EXPECT_EQ(WaitForFrames(1).size(), 1u);
}

TEST_F(PacerThreadTest, GoingAwayEndsEvenTheLongestSleep) {
    ASSERT_TRUE(clock_.WaitForThreadReads(2));  // closed: asleep for a minute
    auto gone = std::async(std::launch::async, [this] { thread_.reset(); });
    EXPECT_EQ(gone.wait_for(kPatience), std::future_status::ready);
}

}  // namespace
}  // namespace lumiroute
