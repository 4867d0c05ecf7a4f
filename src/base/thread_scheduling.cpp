// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/thread_scheduling.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/message_text.h"

namespace lumiroute {

namespace {

// The kernel's struct sched_attr, first version; libc has no declaration of it.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime, sched_deadline, sched_period;
};

constexpr std::uint64_t kSliceNs = 100'000;  // the shortest slice the kernel grants

std::string KernelRealtime() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    const int r = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (r == 0) return {};
    if (r == EPERM) return "SCHED_FIFO not permitted (it needs CAP_SYS_NICE or an rtprio limit)";
    return std::string("SCHED_FIFO: ") + ErrorText(r);
}

std::string ShortSlice() {
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_OTHER;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);  // the thread's own: keep it
    if (errno == 0) attr.sched_nice = nice;
    attr.sched_runtime = kSliceNs;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0) return std::string("no short slice: ") + ErrorText(errno);
    // A kernel without per-thread slices takes the request and ignores it; one that keeps
    // the slice reports it back.
    SchedAttr now{};
    if (syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) != 0 || now.sched_runtime != kSliceNs)
        return "this kernel keeps no per-thread time slice";
    return {};
}

std::optional<std::string> RealtimeNow() {
    const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    if (policy != SCHED_FIFO && policy != SCHED_RR) return std::nullopt;
    sched_param param{};
    sched_getparam(0, &param);
    return std::string(policy == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR") + " priority " +
           std::to_string(param.sched_priority);
}

}  // namespace

SchedulingRequests SchedulingRequests::ForThisThread(const std::string& rtkit_bus) {
    SchedulingRequests r;
    r.kernel_realtime = KernelRealtime;
    r.short_slice = ShortSlice;
    r.realtime_kit = [rtkit_bus] {
        RealtimeKitRequest request;
        request.bus_address = rtkit_bus;
        request.thread_id = static_cast<std::uint64_t>(gettid());
        return AskRealtimeKit(request);
    };
    r.realtime_now = RealtimeNow;
    return r;
}

SchedulingOutcome RaiseOutputThread(const SchedulingRequests& requests) {
    const std::string head = "lumiroute: output thread: ";
    const std::string fifo = requests.kernel_realtime();
    if (fifo.empty()) {
        const auto now = requests.realtime_now();
        return {ThreadScheduling::RealTime, head + "real-time (" + now.value_or("SCHED_FIFO") + ")"};
    }
    const std::string slice = requests.short_slice();
    if (slice.empty())
        return {ThreadScheduling::ShortSlice, head + "short slice of 0.1 ms (no real-time: " + fifo + ")"};

    const RealtimeKitAnswer kit = requests.realtime_kit();
    if (const auto now = requests.realtime_now())
        return {ThreadScheduling::RealTime, head + "real-time through RealtimeKit (" + *now + ")"};
    const std::string why_not_kit =
        kit.granted ? "RealtimeKit answered yes, yet the thread is not real-time" : kit.reason;
    return {ThreadScheduling::Neither, head +
                                           "neither real-time nor a short slice, so played steps may be late on a "
                                           "busy machine (" +
                                           fifo + "; " + slice + "; " + why_not_kit + ")"};
}

}  // namespace lumiroute
