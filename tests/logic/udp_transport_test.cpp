// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/udp_transport.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "stream_lines.h"

#include "base/message_text.h"

namespace lumiroute {
namespace {

using namespace std::chrono_literals;

using testing::Lines;

// A name server the test answers by hand; unanswered lookups give up on their own
// after a few seconds so no thread outlives the test by much.
struct NameServer {
    std::mutex mutex;
    std::condition_variable cv;
    bool answer = false;
    bool found = true;
    int asked = 0;
    int returned = 0;

    HostResolver Resolver(std::shared_ptr<NameServer> self) {
        return [self](const std::string&, in_addr& out, std::string& why) {
            std::unique_lock lock(self->mutex);
            ++self->asked;
            self->cv.wait_for(lock, 5s, [&] { return self->answer; });
            ++self->returned;
            if (!self->answer || !self->found) {
                why = "no such host";
                return false;
            }
            out.s_addr = htonl(INADDR_LOOPBACK);
            return true;
        };
    }
    void Answer(bool with_address) {
        {
            std::lock_guard lock(mutex);
            answer = true;
            found = with_address;
        }
        cv.notify_all();
    }
    int Asked() {
        std::lock_guard lock(mutex);
        return asked;
    }
    int Returned() {
        std::lock_guard lock(mutex);
        return returned;
    }
};

// Whether every lookup thread has let go of its copy of the resolver (and so of `dns`).
bool LookupsFinished(const std::shared_ptr<NameServer>& dns) {
    for (int i = 0; i < 5000 && dns.use_count() > 1; ++i) std::this_thread::sleep_for(1ms);
    return dns.use_count() == 1;
}

TEST(UdpTransportLookup, ASilentNameServerCostsAnOpenOnlyTheTimeout) {
    auto dns = std::make_shared<NameServer>();
    std::ostringstream err;
    UdpTransport transport("slow.example", 6454, "Test output", err, dns->Resolver(dns), 100ms);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(transport.Open());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
        EXPECT_EQ(Lines(err), attempt);
    }
    EXPECT_NE(err.str().find("\"slow.example\""), std::string::npos) << err.str();
    EXPECT_EQ(dns->Asked(), 1) << "a second open waits on the same lookup";

    dns->Answer(true);
    EXPECT_TRUE(transport.Open()) << err.str();
    EXPECT_EQ(Lines(err), 2);
}

TEST(UdpTransportLookup, GoingAwayLeavesALookupInFlightToFinishOnItsOwn) {
    auto dns = std::make_shared<NameServer>();
    std::ostringstream err;
    {
        UdpTransport transport("slow.example", 6454, "Test output", err, dns->Resolver(dns), 50ms);
        EXPECT_FALSE(transport.Open());
    }
    EXPECT_EQ(dns->Returned(), 0) << "going away waited for the name server";
    // The answer comes after the transport has gone; the thread must not touch it.
    dns->Answer(true);
    EXPECT_TRUE(LookupsFinished(dns));

    // One that has answered is joined, not left behind.
    {
        UdpTransport transport("fast.example", 6454, "Test output", err, dns->Resolver(dns), 1000ms);
        EXPECT_TRUE(transport.Open());
    }
    EXPECT_EQ(dns.use_count(), 1);
}

TEST(UdpTransportLookup, AFailedLookupIsAskedAgainAtTheNextOpen) {
    auto dns = std::make_shared<NameServer>();
    dns->Answer(false);
    std::ostringstream err;
    UdpTransport transport("gone.example", 6454, "Test output", err, dns->Resolver(dns), 1000ms);
    EXPECT_FALSE(transport.Open());
    EXPECT_FALSE(transport.Open());
    EXPECT_EQ(dns->Asked(), 2);
    EXPECT_EQ(Lines(err), 2);
    EXPECT_NE(err.str().find("no such host"), std::string::npos) << err.str();

    UdpTransport numeric("127.0.0.1", 6454, "Test output", err, dns->Resolver(dns), 1000ms);
    EXPECT_TRUE(numeric.Open());
    EXPECT_EQ(dns->Asked(), 2) << "an address needs no name server";
}

TEST(SendFailureReport, SaysOnceWhenSendingFailsAndOnceWhenItWorksAgain) {
    std::ostringstream err;
    SendFailureReport report("Test output", err);
    for (int e : {0, ENETUNREACH, ENETUNREACH, EPERM, EAGAIN, ENETUNREACH}) report.Note(e, "192.0.2.9:6454");
    EXPECT_EQ(Lines(err), 1) << err.str();
    EXPECT_NE(err.str().find("192.0.2.9:6454"), std::string::npos) << err.str();
    // A full buffer neither fails nor proves that sending works.
    for (int e : {EAGAIN, ENOBUFS}) report.Note(e, "192.0.2.9:6454");
    EXPECT_EQ(Lines(err), 1) << err.str();
    for (int e : {0, 0, EAGAIN, 0}) report.Note(e, "192.0.2.9:6454");
    EXPECT_EQ(Lines(err), 2) << err.str();
    EXPECT_NE(err.str().find("works again"), std::string::npos) << err.str();
    report.Note(EPERM, "192.0.2.9:6454");
    EXPECT_EQ(Lines(err), 3) << err.str();
}

TEST(SendFailureReport, ANodeThatWorksDoesNotSpeakForOneThatFails) {
    std::ostringstream err;
    SendFailureReport report("Test output", err);
    for (int frame = 0; frame < 5; ++frame) {
        report.Note(EHOSTUNREACH, "192.0.2.7:6454");
        report.Note(0, "192.0.2.8:6454");
    }
    EXPECT_EQ(Lines(err), 1) << err.str();
    report.Note(0, "192.0.2.7:6454");
    EXPECT_EQ(Lines(err), 2) << err.str();
    EXPECT_NE(err.str().find("192.0.2.7:6454 works again"), std::string::npos) << err.str();
}

// An answer that comes back after the send (ICMP: nothing listens on the port) fails
// sends that themselves went out. The sends in between prove nothing, so it works again
// only at a send after a quiet spell without one.
TEST(SendFailureReport, ALateFailureWorksAgainOnlyAfterAQuietSpell) {
    using Clock = SendFailureReport::Clock;
    constexpr auto kQuiet = SendFailureReport::kLateFailureQuiet;
    std::ostringstream err;
    SendFailureReport report("Test output", err);
    const Clock::time_point t0{};
    report.Note(0, "192.0.2.9:6454", t0);
    report.NoteLate(ECONNREFUSED, "192.0.2.9:6454", t0);
    EXPECT_EQ(err.str(), "Test output: cannot send to 192.0.2.9:6454: Connection refused (said once until it works)\n");
    for (auto t = t0; t < t0 + 2 * kQuiet; t += 1s) {  // the far host's answers, once a second
        report.Note(0, "192.0.2.9:6454", t);
        report.NoteLate(ECONNREFUSED, "192.0.2.9:6454", t);
    }
    EXPECT_EQ(Lines(err), 1) << err.str();
    const auto last = t0 + 2 * kQuiet - 1s;
    report.Note(0, "192.0.2.9:6454", last + kQuiet - 1ms);
    EXPECT_EQ(Lines(err), 1) << "not yet quiet long enough";
    report.Note(0, "192.0.2.9:6454", last + kQuiet);
    EXPECT_EQ(Lines(err), 2) << err.str();
    EXPECT_NE(err.str().find("192.0.2.9:6454 works again"), std::string::npos) << err.str();
}

// A node absent from its link: our kernel answers each time its neighbour probes give
// up, three seconds after the send that started them, and the next probes wait for the
// next send, a keep-alive up to a second later. Those gaps are no quiet spell.
TEST(SendFailureReport, ANodeAbsentFromItsLinkNeverSeemsToWorkAgain) {
    using Clock = SendFailureReport::Clock;
    std::ostringstream err;
    SendFailureReport report("Test output", err);
    const Clock::time_point t0{};
    for (auto t = t0; t < t0 + 60s; t += 4s) {
        for (auto keep_alive = t; keep_alive < t + 4s; keep_alive += 1s) report.Note(0, "192.0.2.2:6454", keep_alive);
        report.NoteLate(EHOSTUNREACH, "192.0.2.2:6454", t + 4s - 1ms);
    }
    EXPECT_EQ(Lines(err), 1) << err.str();
}

// A node that failed and then left the table must not keep the next failure unsaid.
TEST(SendFailureReport, AForgottenDestinationLetsTheNextFailureBeSaid) {
    std::ostringstream err;
    SendFailureReport report("Test output", err);
    report.NoteLate(EHOSTUNREACH, "192.0.2.7:6454");
    report.Forget("192.0.2.8:6454");  // not the one failing: changes nothing
    report.Note(ENETUNREACH, "192.0.2.9:6454");
    EXPECT_EQ(Lines(err), 1) << err.str();
    report.Forget("192.0.2.7:6454");
    EXPECT_EQ(Lines(err), 1) << "let go unsaid";
    report.Note(ENETUNREACH, "192.0.2.9:6454");
    EXPECT_EQ(Lines(err), 2) << err.str();
    EXPECT_NE(err.str().find("192.0.2.9:6454: Network is unreachable"), std::string::npos) << err.str();
}

TEST(ShortForMessage, KeepsMessagesToOneShortLine) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"artnet:node", "artnet:node"},
        {std::string(80, 'x'), std::string(80, 'x')},
        {std::string(81, 'x'), std::string(80, 'x') + "..."},
        {"a\nb\tc\x7f", "a?b?c?"},
        {std::string(79, 'x') + "\xc3\xa9", std::string(79, 'x') + "..."},  // no half character
    };
    for (const auto& c : cases) EXPECT_EQ(ShortForMessage(c.text), c.shown) << c.text;
}

TEST(ErrorText, SaysWhatStrerrorSays) {
    // Unknown numbers included: that is where a per-call buffer matters.
    for (int e : {EPERM, ENETUNREACH, EACCES, EADDRNOTAVAIL, 0, -1, 4242})
        EXPECT_EQ(ErrorText(e), std::strerror(e)) << e;
}

}  // namespace
}  // namespace lumiroute
