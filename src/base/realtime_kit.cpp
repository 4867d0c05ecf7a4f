// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/realtime_kit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/message_text.h"

#ifdef LUMIROUTE_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

namespace lumiroute {

#ifndef LUMIROUTE_HAVE_SDBUS

RealtimeKitAnswer AskRealtimeKit(const RealtimeKitRequest&) {
    return {false, 0, "this build has no D-Bus client (libsystemd) to ask RealtimeKit"};
}

#else

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kObject = "/org/freedesktop/RealtimeKit1";

// rtkit-daemon's own defaults, for a daemon too old to tell its limits.
constexpr std::int32_t kDefaultMaxPriority = 20;
constexpr std::int64_t kDefaultRtTimeUsecMax = 200'000;

using Clock = std::chrono::steady_clock;

std::string Errno(const char* what, int negative_errno) {
    return std::string(what) + ": " + ErrorText(-negative_errno);
}

// One connection, every call on it bounded by the same deadline. sd-bus's blocking calls
// wait for the connection's authentication without a bound of ours, so each call here
// is sent asynchronously and the bus is driven by hand until its answer or the deadline.
class Bus {
public:
    explicit Bus(Clock::time_point deadline) : deadline_(deadline) {}
    ~Bus() {
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // An empty reason when connected (the handshake completes with the first call).
    std::string Connect(const std::string& address) {
        int r = 0;
        if (address.empty()) {
            r = sd_bus_open_system(&bus_);
            if (r < 0) return Errno("no system bus", r);
            return {};
        }
        if ((r = sd_bus_new(&bus_)) < 0) return Errno("sd_bus_new", r);
        if ((r = sd_bus_set_address(bus_, address.c_str())) < 0) return Errno("bad bus address", r);
        if ((r = sd_bus_set_bus_client(bus_, 1)) < 0) return Errno("sd_bus_set_bus_client", r);
        if ((r = sd_bus_start(bus_)) < 0) return Errno("no bus", r);
        return {};
    }

    // What came back for a call: its reply, or why none. An error that the daemon itself
    // sent (`from_daemon`) shows that it runs; one from the bus or the library does not.
    struct Reply {
        sd_bus_message* message = nullptr;  // the caller's to unref
        bool from_daemon = false;
        std::string error;
    };

    // Sends `call` (which this takes over) and waits for its reply until the deadline.
    Reply Call(sd_bus_message* call) {
        Reply reply;
        bool done = false;
        Pending pending{&reply, &done};
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_call_async(bus_, &slot, call, OnReply, &pending, RemainingUsec());
        sd_bus_message_unref(call);
        if (r < 0) {
            reply.error = Errno("cannot send to the bus", r);
            return reply;
        }
        while (!done) {
            if (Clock::now() >= deadline_) {
                reply.error = "no answer in time";
                break;
            }
            r = sd_bus_process(bus_, nullptr);
            if (r > 0) continue;
            if (r == 0) r = sd_bus_wait(bus_, RemainingUsec());
            if (r < 0 && r != -EINTR) {
                reply.error = Errno("bus connection", r);
                break;
            }
        }
        sd_bus_slot_unref(slot);
        return reply;
    }

    sd_bus_message* NewCall(const char* interface, const char* member) {
        sd_bus_message* m = nullptr;
        if (sd_bus_message_new_method_call(bus_, &m, kService, kObject, interface, member) < 0) return nullptr;
        return m;
    }

private:
    struct Pending {
        Reply* reply;
        bool* done;
    };

    static int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
        const auto& pending = *static_cast<Pending*>(userdata);
        *pending.done = true;
        // The bus itself answers for a name nobody owns, and the library for a timeout.
        const char* sender = sd_bus_message_get_sender(m);
        pending.reply->from_daemon = sender && std::strcmp(sender, "org.freedesktop.DBus") != 0;
        if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
            pending.reply->error =
                std::string(e->name ? e->name : "error") + (e->message ? std::string(": ") + e->message : "");
        } else {
            pending.reply->message = sd_bus_message_ref(m);
        }
        return 1;
    }

    std::uint64_t RemainingUsec() const {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now()).count();
        return static_cast<std::uint64_t>(std::max<long long>(left, 1));
    }

    Clock::time_point deadline_;
    sd_bus* bus_ = nullptr;
};

// A property of the daemon's interface, read as `type` ("i" or "x"), else `fallback`
// when the daemon runs but does not tell it. Nothing when the daemon cannot be reached.
template <typename T>
std::optional<T> ReadProperty(Bus& bus, const char* name, const char* type, T fallback, std::string& reason) {
    sd_bus_message* call = bus.NewCall("org.freedesktop.DBus.Properties", "Get");
    if (!call || sd_bus_message_append(call, "ss", kService, name) < 0) {
        if (call) sd_bus_message_unref(call);
        reason = "cannot build a call";
        return std::nullopt;
    }
    const Bus::Reply reply = bus.Call(call);
    if (!reply.message) {
        if (reply.from_daemon) return fallback;
        reason = reply.error;
        return std::nullopt;
    }
    T value = fallback;
    if (sd_bus_message_read(reply.message, "v", type, &value) < 0) value = fallback;
    sd_bus_message_unref(reply.message);
    return value;
}

}  // namespace

RealtimeKitAnswer AskRealtimeKit(const RealtimeKitRequest& request) {
    RealtimeKitAnswer answer;
    Bus bus(Clock::now() + request.timeout);
    if (std::string reason = bus.Connect(request.bus_address); !reason.empty()) {
        answer.reason = reason;
        return answer;
    }

    std::string reason;
    const auto max_priority = ReadProperty<std::int32_t>(bus, "MaxRealtimePriority", "i", kDefaultMaxPriority, reason);
    const auto rttime_max = max_priority
                                ? ReadProperty<std::int64_t>(bus, "RTTimeUSecMax", "x", kDefaultRtTimeUsecMax, reason)
                                : std::nullopt;
    if (!max_priority || !rttime_max) {
        answer.reason = "RealtimeKit: " + reason;
        return answer;
    }
    if (*max_priority < 1) {
        answer.reason = "RealtimeKit allows no real-time priority";
        return answer;
    }
    answer.priority = std::min(request.priority, static_cast<std::uint32_t>(*max_priority));

    rlimit limit{};
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 && *rttime_max > 0) {
        const auto most = static_cast<rlim_t>(*rttime_max);
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > most) limit.rlim_max = most;
        limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            answer.reason = std::string("cannot limit RLIMIT_RTTIME: ") + ErrorText(errno);
            return answer;
        }
    }

    sd_bus_message* call = bus.NewCall(kService, "MakeThreadRealtime");
    if (!call || sd_bus_message_append(call, "tu", request.thread_id, answer.priority) < 0) {
        if (call) sd_bus_message_unref(call);
        answer.reason = "cannot build a call";
        return answer;
    }
    const Bus::Reply reply = bus.Call(call);
    if (!reply.message) {
        answer.reason = "RealtimeKit: " + reply.error;
        return answer;
    }
    sd_bus_message_unref(reply.message);
    answer.granted = true;
    return answer;
}

#endif

}  // namespace lumiroute
