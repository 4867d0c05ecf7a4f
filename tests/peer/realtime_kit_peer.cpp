// SPDX-License-Identifier: GPL-3.0-or-later
// The output thread's request to RealtimeKit, against a stand-in for the daemon on a
// private bus: a dbus-daemon of the test's own, with its own configuration, and a
// service in this process that owns RealtimeKit's name, records each call and answers
// as told. Exits 77 where no dbus-daemon can run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/realtime_kit.h"
#include "temp_folder.h"

extern char** environ;

namespace lumiroute::testing {
namespace {

std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return std::nullopt;
}

// A dbus-daemon that listens only on a socket in a folder of the test's own.
class PrivateBus {
public:
    explicit PrivateBus(const TempFolder& folder) {
        const std::string config = folder.Path("bus.conf");
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=)" << folder.Path("bus")
                              << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string daemon = FindOnPath("dbus-daemon").value_or("dbus-daemon");
        const std::string config_arg = "--config-file=" + config;
        const char* argv[] = {daemon.c_str(), config_arg.c_str(),  "--nofork",
                              "--nopidfile",  "--print-address=1", nullptr};
        if (posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // Its first line is its address; a daemon that says nothing in 10 s has failed.
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
        if (const auto end = line.find('\n'); end != std::string::npos) address_ = line.substr(0, end);
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

// Owns org.freedesktop.RealtimeKit1 on the bus and answers from a thread of its own.
class StandInRealtimeKit {
public:
    // Never: holds the name and reads nothing. Mute: grants, but has no properties, as
    // an old daemon.
    enum class Answer { Grant, Refuse, Never, Mute };
    static constexpr std::int32_t kMaxPriority = 2;
    static constexpr std::int64_t kRtTimeUsecMax = 150'000;

    struct Call {
        std::uint64_t thread_id = 0;
        std::uint32_t priority = 0;
        rlim_t rttime_limit = 0;  // this process's hard RLIMIT_RTTIME when the call came
    };

    StandInRealtimeKit(const std::string& address, Answer answer) : answer_(answer) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0 ||
            sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
                                     answer == Answer::Mute ? kMuteVtable : kVtable, this) < 0 ||
            sd_bus_request_name(bus_, "org.freedesktop.RealtimeKit1", 0) < 0)
            return;
        ready_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~StandInRealtimeKit() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    StandInRealtimeKit(const StandInRealtimeKit&) = delete;
    StandInRealtimeKit& operator=(const StandInRealtimeKit&) = delete;

    bool Ready() const { return ready_; }
    std::optional<Call> LastCall() {
        std::lock_guard lock(mutex_);
        return call_;
    }

private:
    void Serve() {
        // A daemon that never answers still holds its name; it just reads nothing.
        while (!stop_) {
            if (answer_ == Answer::Never) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const int r = sd_bus_process(bus_, nullptr);
            if (r < 0) return;
            if (r == 0) sd_bus_wait(bus_, 20'000);
        }
    }

    static int MakeThreadRealtime(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto& self = *static_cast<StandInRealtimeKit*>(userdata);
        Call call;
        if (sd_bus_message_read(m, "tu", &call.thread_id, &call.priority) < 0) return -EINVAL;
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        call.rttime_limit = limit.rlim_max;
        {
            std::lock_guard lock(self.mutex_);
            self.call_ = call;
        }
        if (self.answer_ == Answer::Refuse)
            return sd_bus_reply_method_errorf(m, "org.freedesktop.DBus.Error.AccessDenied", "Operation not permitted");
        return sd_bus_reply_method_return(m, "");
    }
    static int MaxRealtimePriority(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                   sd_bus_error*) {
        return sd_bus_message_append(reply, "i", kMaxPriority);
    }
    static int RTTimeUSecMax(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                             sd_bus_error*) {
        return sd_bus_message_append(reply, "x", kRtTimeUsecMax);
    }

    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("MakeThreadRealtime", "tu", "", MakeThreadRealtime, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("MaxRealtimePriority", "i", MaxRealtimePriority, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("RTTimeUSecMax", "x", RTTimeUSecMax, 0, SD_BUS_VTABLE_PROPERTY_CONST), SD_BUS_VTABLE_END};
    static constexpr sd_bus_vtable kMuteVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("MakeThreadRealtime", "tu", "", MakeThreadRealtime, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};

    const Answer answer_;
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::optional<Call> call_;
    std::thread thread_;
};

class RealtimeKitRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        getrlimit(RLIMIT_RTTIME, &rttime_before_);
        ASSERT_FALSE(bus_.Address().empty()) << "the private dbus-daemon did not start";
    }
    // The request lowers the process's limit; as root it can be put back.
    void TearDown() override { setrlimit(RLIMIT_RTTIME, &rttime_before_); }

    RealtimeKitRequest RequestFor(std::uint32_t priority) const {
        RealtimeKitRequest request;
        request.bus_address = bus_.Address();
        request.thread_id = static_cast<std::uint64_t>(gettid());
        request.priority = priority;
        return request;
    }

    TempFolder folder_;
    PrivateBus bus_{folder_};
    rlimit rttime_before_{};
};

TEST_F(RealtimeKitRequestTest, AsksForTheThreadWithinTheDaemonsLimits) {
    struct Case {
        const char* name;
        StandInRealtimeKit::Answer kit;
        std::uint32_t priority;  // asked for, once the daemon's limit is known
        rlim_t rttime;           // the most RLIMIT_RTTIME may be when the daemon looks
    };
    const Case cases[] = {
        {"a daemon that tells its limits", StandInRealtimeKit::Answer::Grant, 2, StandInRealtimeKit::kRtTimeUsecMax},
        {"one that does not: rtkit's defaults", StandInRealtimeKit::Answer::Mute, 5, 200'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInRealtimeKit kit(bus_.Address(), c.kit);
        ASSERT_TRUE(kit.Ready());
        const RealtimeKitAnswer answer = AskRealtimeKit(RequestFor(5));
        EXPECT_TRUE(answer.granted) << answer.reason;
        EXPECT_EQ(answer.priority, c.priority);
        const auto call = kit.LastCall();
        ASSERT_TRUE(call);
        EXPECT_EQ(call->thread_id, static_cast<std::uint64_t>(gettid()));
        EXPECT_EQ(call->priority, c.priority);
        EXPECT_LE(call->rttime_limit, c.rttime) << "RLIMIT_RTTIME is set before the daemon looks at it";
        setrlimit(RLIMIT_RTTIME, &rttime_before_);
    }
}

TEST_F(RealtimeKitRequestTest, EveryWayOfNotGettingItEndsWithItsReason) {
    struct Case {
        const char* name;
        std::optional<StandInRealtimeKit::Answer> kit;  // none: no daemon on the bus
        std::string bus;                                // empty: the private bus
        const char* reason;
    };
    const Case cases[] = {
        {"the daemon refuses", StandInRealtimeKit::Answer::Refuse, "", "AccessDenied"},
        {"no daemon on the bus", std::nullopt, "", "ServiceUnknown"},
        {"a daemon that never answers", StandInRealtimeKit::Answer::Never, "", "no answer in time"},
        {"no bus", std::nullopt, "unix:path=" + folder_.Path("nothing-here"), "no bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<StandInRealtimeKit> kit;
        if (c.kit) {
            kit.emplace(bus_.Address(), *c.kit);
            ASSERT_TRUE(kit->Ready());
        }
        RealtimeKitRequest request = RequestFor(1);
        if (!c.bus.empty()) request.bus_address = c.bus;
        request.timeout = std::chrono::milliseconds(300);
        const RealtimeKitAnswer answer = AskRealtimeKit(request);
        EXPECT_FALSE(answer.granted);
        EXPECT_NE(answer.reason.find(c.reason), std::string::npos) << answer.reason;
    }
}

}  // namespace
}  // namespace lumiroute::testing

int main(int argc, char** argv) {
    if (!lumiroute::testing::FindOnPath("dbus-daemon")) {
        std::cout << "skipped: no dbus-daemon to run a private bus\n";
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
