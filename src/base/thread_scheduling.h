// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the output thread gets the processor in time on a busy machine. A frame due now
// waits behind whatever else runs: the fair scheduler lets a waking thread in only at
// its next tick, milliseconds late. In order of preference:
//  1. the lowest real-time priority (SCHED_FIFO), which the kernel grants with
//     CAP_SYS_NICE or an rtprio limit of at least 1 (root, or an audio user);
//  2. a short time slice of the fair scheduler (sched_setattr's sched_runtime), which
//     lets it run sooner after it wakes without privilege and without a larger share of
//     the processor; Linux 6.12 on keeps it, older kernels accept and ignore it;
//  3. real-time through RealtimeKit, as the audio servers do for desktop users.
// The thread only ever sleeps or sends, so it cannot starve anyone. What it got is read
// back from the kernel, never taken from what a request answered.

#include <functional>
#include <optional>
#include <string>

#include "base/realtime_kit.h"

namespace lumiroute {

enum class ThreadScheduling { RealTime, ShortSlice, Neither };

// The requests, each on the calling thread; tests put stand-ins in their place.
struct SchedulingRequests {
    // An empty string when the kernel granted SCHED_FIFO, else why not.
    std::function<std::string()> kernel_realtime;
    // An empty string when the slice was set and the kernel reports it back, else why not.
    std::function<std::string()> short_slice;
    std::function<RealtimeKitAnswer()> realtime_kit;
    // The thread's policy and priority when it now runs real-time ("SCHED_RR 1").
    std::function<std::optional<std::string>()> realtime_now;

    // The kernel and the RealtimeKit on `rtkit_bus` (empty: the system bus), for the
    // calling thread.
    static SchedulingRequests ForThisThread(const std::string& rtkit_bus = {});
};

struct SchedulingOutcome {
    ThreadScheduling got = ThreadScheduling::Neither;
    // One line for standard error that says what the output thread got and, short of
    // real-time, why.
    std::string line;
};

SchedulingOutcome RaiseOutputThread(const SchedulingRequests& requests);

}  // namespace lumiroute
