// SPDX-License-Identifier: GPL-3.0-or-later
// The output thread takes the best scheduling it is given, asks RealtimeKit only where
// the kernel gives neither real-time nor a short slice, and its line says what the
// kernel reports afterwards, not what a request answered.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/thread_scheduling.h"

namespace lumiroute::testing {
namespace {

TEST(ThreadScheduling, TakesTheBestItIsGivenAndSaysWhatIsTrue) {
    const std::string refused = "SCHED_FIFO not permitted";
    const std::string no_slice = "this kernel keeps no per-thread time slice";
    struct Case {
        const char* name;
        std::string fifo, slice;
        RealtimeKitAnswer kit;
        bool realtime_after_kit;
        ThreadScheduling got;
        bool kit_asked;
        std::string says;
    };
    const Case cases[] = {
        {"the kernel grants SCHED_FIFO",
         "",
         no_slice,
         {},
         false,
         ThreadScheduling::RealTime,
         false,
         "lumiroute: output thread: real-time (SCHED_FIFO priority 1)"},
        {"refused, the slice is kept",
         refused,
         "",
         {},
         false,
         ThreadScheduling::ShortSlice,
         false,
         "lumiroute: output thread: short slice of 0.1 ms (no real-time: " + refused + ")"},
        {"neither, RealtimeKit grants it",
         refused,
         no_slice,
         {true, 1, ""},
         true,
         ThreadScheduling::RealTime,
         true,
         "lumiroute: output thread: real-time through RealtimeKit (SCHED_RR priority 1)"},
        {"neither, no RealtimeKit",
         refused,
         no_slice,
         {false, 0, "RealtimeKit: org.freedesktop.DBus.Error.ServiceUnknown"},
         false,
         ThreadScheduling::Neither,
         true,
         "lumiroute: output thread: neither real-time nor a short slice, so played steps may be late on a busy machine "
         "(" +
             refused + "; " + no_slice + "; RealtimeKit: org.freedesktop.DBus.Error.ServiceUnknown)"},
        {"RealtimeKit answers yes but the thread stays as it was",
         refused,
         no_slice,
         {true, 1, ""},
         false,
         ThreadScheduling::Neither,
         true,
         "lumiroute: output thread: neither real-time nor a short slice, so played steps may be late on a busy machine "
         "(" +
             refused + "; " + no_slice + "; RealtimeKit answered yes, yet the thread is not real-time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool kit_asked = false;
        SchedulingRequests requests;
        requests.kernel_realtime = [&] { return c.fifo; };
        requests.short_slice = [&] { return c.slice; };
        requests.realtime_kit = [&] {
            kit_asked = true;
            return c.kit;
        };
        requests.realtime_now = [&]() -> std::optional<std::string> {
            if (c.fifo.empty()) return "SCHED_FIFO priority 1";
            if (kit_asked && c.realtime_after_kit) return "SCHED_RR priority 1";
            return std::nullopt;
        };
        const SchedulingOutcome outcome = RaiseOutputThread(requests);
        EXPECT_EQ(outcome.got, c.got);
        EXPECT_EQ(kit_asked, c.kit_asked);
        EXPECT_EQ(outcome.line, c.says);
    }
}

}  // namespace
}  // namespace lumiroute::testing
