// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Real-time scheduling for one thread of this process through RealtimeKit
// (org.freedesktop.RealtimeKit1 on the system D-Bus), the way audio servers get it for
// a desktop user whom the kernel itself refuses SCHED_FIFO. The daemon decides, and
// changes the thread from outside; this only asks, within a bounded time, so that a
// missing bus or daemon costs no more than that time.

#include <chrono>
#include <cstdint>
#include <string>

namespace lumiroute {

struct RealtimeKitRequest {
    // The bus to ask on, as a D-Bus address ("unix:path=..."); empty means the system
    // bus (DBUS_SYSTEM_BUS_ADDRESS, else its standard socket).
    std::string bus_address;
    // The thread, by its kernel id (gettid()); it must belong to this process.
    std::uint64_t thread_id = 0;
    // The real-time priority wanted; lowered to the daemon's MaxRealtimePriority.
    std::uint32_t priority = 1;
    // For the whole exchange: connecting, reading the daemon's limits, the request.
    std::chrono::milliseconds timeout{500};
};

struct RealtimeKitAnswer {
    bool granted = false;
    std::uint32_t priority = 0;  // the priority asked for, once the daemon's limit is known
    std::string reason;          // why not, when not granted
};

// Reads the daemon's MaxRealtimePriority and RTTimeUSecMax, lowers this process's
// RLIMIT_RTTIME to at most the latter (the daemon refuses a process without that
// limit: a real-time thread that never sleeps then gets a signal instead of freezing
// the desktop), then asks MakeThreadRealtime. A daemon whose properties cannot be read
// is asked with its documented defaults.
RealtimeKitAnswer AskRealtimeKit(const RealtimeKitRequest& request);

}  // namespace lumiroute
