// The OLA backend against a stand-in for olad on loopback: a listening socket that
// collects what the client writes. The real daemon is exercised by tests/peer.
#ifdef LUMIROUTE_HAVE_OLA

#include "dmx/ola_dmx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"

namespace lumiroute {
namespace {

using testing::ManualPacerClock;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int Lines(const std::ostringstream& s) {
    const std::string text = s.str();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A TCP socket bound to a free loopback port; listens only when asked, so an unasked
// one is a port where connects are refused and no one else can start listening.
class FakeDaemon {
public:
    FakeDaemon() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no loopback socket";
        port_ = ntohs(a.sin_port);
    }
    ~FakeDaemon() {
        Hangup();
        for (int fd : queued_) close(fd);
        close(fd_);
    }

    std::uint16_t Port() const { return port_; }
    void Listen(int backlog = 4) { ASSERT_EQ(listen(fd_, backlog), 0); }
    // A small receive window, so a daemon that stops reading fills up after fewer frames.
    void ShrinkWindow() {
        const int bytes = 4096;
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

    // Accepts the client's connection, waiting at most `limit`.
    bool Accept(std::chrono::milliseconds limit = 2s) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
        Hangup();
        conn_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_ >= 0;
    }

    // Reads what the client sent until `pattern` shows up, at most `limit`.
    bool Receive(const std::vector<std::uint8_t>& pattern, std::chrono::milliseconds limit = 2s) {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (std::search(bytes_.begin(), bytes_.end(), pattern.begin(), pattern.end()) != bytes_.end()) return true;
            pollfd p{conn_, POLLIN, 0};
            if (poll(&p, 1, 20) != 1) continue;
            std::uint8_t buf[4096];
            const ssize_t n = read(conn_, buf, sizeof buf);
            if (n <= 0) return false;
            bytes_.insert(bytes_.end(), buf, buf + n);
        }
        return false;
    }

    // The daemon going away: its end of the connection closes.
    void Hangup() {
        if (conn_ >= 0) close(conn_);
        conn_ = -1;
        bytes_.clear();
    }

    // Fills the listen queue with connections nobody accepts, so the next connect
    // hangs the way it does against a daemon that has stopped accepting.
    void Stall() {
        Listen(0);
        for (int i = 0; i < 4; ++i) {
            const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port_);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            queued_.push_back(c);
        }
    }

private:
    int fd_ = -1;
    int conn_ = -1;
    std::uint16_t port_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<int> queued_;
};

// The streamed DmxData message as it goes over the wire: universe, then the 512 slots,
// whose first four are the values given.
std::vector<std::uint8_t> DmxDataOnWire(std::uint8_t universe, std::array<std::uint8_t, 4> first) {
    return {0x08, universe, 0x12, 0x80, 0x04, first[0], first[1], first[2], first[3]};
}

struct Backend {
    explicit Backend(std::uint16_t port, std::chrono::milliseconds timeout = 1000ms)
        : dmx(OlaOptions{port, timeout, &err, &clock}) {}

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
    FakeDaemon refused;  // bound, not listening: connects are refused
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
    FakeDaemon stuck;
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

TEST(OlaDmx, FramesReachTheDaemonOnTheUniverseOfThePort) {
    FakeDaemon olad;
    olad.Listen();
    Backend b(olad.Port());
    ASSERT_EQ(b.dmx.DmxOpen(2), 1);
    ASSERT_TRUE(olad.Accept());
    EXPECT_EQ(b.dmx.DmxOpen(2), 1) << "opening twice is harmless";
    b.Event({0xa1, 0xb2, 0xc3, 0xd4});
    EXPECT_TRUE(olad.Receive(DmxDataOnWire(2, {0xa1, 0xb2, 0xc3, 0xd4})));
    // Stop lets go of the connection; nothing more arrives while closed.
    b.dmx.DmxClose();
    b.Event({9, 9, 9, 9});
    EXPECT_FALSE(olad.Receive(DmxDataOnWire(2, {9, 9, 9, 9}), 300ms));
    EXPECT_EQ(b.err.str(), "");
}

TEST(OlaDmx, ADaemonThatGoesAwayFailsQuietlyUntilTheNextStart) {
    FakeDaemon olad;
    olad.Listen();
    Backend b(olad.Port());
    ASSERT_EQ(b.dmx.DmxOpen(1), 1);
    ASSERT_TRUE(olad.Accept());
    b.Event({1, 1, 1, 1});
    ASSERT_TRUE(olad.Receive(DmxDataOnWire(1, {1, 1, 1, 1})));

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
    EXPECT_TRUE(olad.Receive(DmxDataOnWire(1, {50, 51, 52, 53})));
    EXPECT_EQ(Lines(b.err), 2) << b.err.str();
    EXPECT_NE(b.err.str().find("again"), std::string::npos) << b.err.str();
}

TEST(OlaDmx, ADaemonThatStopsReadingNeverHoldsUpTheCaller) {
    FakeDaemon olad;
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

}  // namespace
}  // namespace lumiroute

#endif
