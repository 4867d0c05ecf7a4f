// SPDX-License-Identifier: GPL-3.0-or-later
// Every network output driven through ten thousand events while its destination is dead,
// and then brought back: a port on loopback where nothing listens, and (in a network
// namespace of the test's own, see dead_network.sh) an address with no route. Checks
// that no event's thread ever makes a send that could wait, that each failure and each
// recovery says exactly one line, and that threads and heap stay as they were. The
// longest and the 99th-percentile handler times are printed, never asserted.
//
// The sends are seen as the kernel gets them: this program defines sendto, send, sendmsg
// and write itself (exported, so libola's calls land here too), notes which thread made
// each socket call and whether it could wait, and passes it on as the system call.

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "network_doubles.h"

#include "dmx/artnet_dmx.h"
#include "dmx/dmx_library.h"
#include "dmx/sacn_dmx.h"
#include "dmx/sacn_packet.h"

#ifdef LUMIROUTE_HAS_OLA
#include "fake_ola_daemon.h"

#include "dmx/ola_dmx.h"
#endif

namespace {

// Socket calls by thread, counted while a drive runs.
struct SendLog {
    std::atomic<bool> counting{false};
    std::thread::id event_thread;
    std::atomic<int> on_event_thread{0};
    std::atomic<int> could_wait_on_event_thread{0};
    std::atomic<int> elsewhere{0};
};

SendLog& Log() {
    static SendLog log;
    return log;
}

void Note(int fd, int flags) {
    SendLog& log = Log();
    if (!log.counting.load()) return;
    if (std::this_thread::get_id() != log.event_thread) {
        ++log.elsewhere;
        return;
    }
    ++log.on_event_thread;
    const int fl = fcntl(fd, F_GETFL);
    if (!(flags & MSG_DONTWAIT) && (fl < 0 || !(fl & O_NONBLOCK))) ++log.could_wait_on_event_thread;
}

}  // namespace

extern "C" {

ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to, socklen_t to_len) {
    Note(fd, flags);
    return syscall(SYS_sendto, fd, buf, len, flags, to, to_len);
}

ssize_t send(int fd, const void* buf, size_t len, int flags) {
    Note(fd, flags);
    return syscall(SYS_sendto, fd, buf, len, flags, nullptr, 0);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    Note(fd, flags);
    return syscall(SYS_sendmsg, fd, message, flags);
}

ssize_t write(int fd, const void* buf, size_t len) {
    struct stat st {};
    if (Log().counting.load() && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) Note(fd, 0);
    return syscall(SYS_write, fd, buf, len);
}

}  // extern "C"

namespace lumiroute {
namespace {

using namespace std::chrono_literals;
using testing::RunningThreads;

// Where the outputs explain themselves: written from the caller's thread and the
// outputs' own, so it keeps its text behind a lock.
class LockedLines : public std::streambuf {
public:
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    int Lines() const {
        const std::string t = Text();
        return static_cast<int>(std::count(t.begin(), t.end(), '\n'));
    }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        std::lock_guard lock(mutex_);
        text_ += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

struct Drive {
    double longest_us = 0, p99_us = 0;
    int on_event_thread = 0, could_wait = 0, elsewhere = 0;
    // Events during which the event's thread slept (a lock held by another thread, or a
    // call that waited) and during which it was only preempted: what a long one was.
    int slept = 0, preempted = 0;
    int threads_before = 0, threads_after = 0;
    long heap_growth = 0;  // bytes in use after the drive minus before, past a warm-up
};

constexpr int kEvents = 10000;

void Event(DmxInterface& dmx, int i) {
    dmx.DmxSetChannel(1, i & 0xFF);
    dmx.DmxSetChannel(2, (i >> 8) & 0xFF);
    dmx.EndOfEvent();
}

// kEvents events, each a set and its end, a short pause apart so that the pacer's thread
// sends too (44 frames a second and keep-alives) instead of folding them all into one.
Drive DriveEvents(DmxInterface& dmx, const char* what) {
    for (int i = 0; i < 200; ++i) Event(dmx, i);  // warm-up: first lines, first allocations
    Drive d;
    std::vector<double> times;
    times.reserve(kEvents);
    SendLog& log = Log();
    log.event_thread = std::this_thread::get_id();
    log.on_event_thread = 0;
    log.could_wait_on_event_thread = 0;
    log.elsewhere = 0;
    d.threads_before = RunningThreads();
    const auto heap_before = static_cast<long>(mallinfo2().uordblks);
    log.counting = true;
    for (int i = 0; i < kEvents; ++i) {
        rusage r0{}, r1{};
        getrusage(RUSAGE_THREAD, &r0);
        const auto t0 = std::chrono::steady_clock::now();
        Event(dmx, i);
        const auto t1 = std::chrono::steady_clock::now();
        getrusage(RUSAGE_THREAD, &r1);
        times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        d.slept += r1.ru_nvcsw != r0.ru_nvcsw;
        d.preempted += r1.ru_nivcsw != r0.ru_nivcsw;
        std::this_thread::sleep_for(50us);
    }
    log.counting = false;
    d.heap_growth = static_cast<long>(mallinfo2().uordblks) - heap_before;
    d.threads_after = RunningThreads();
    d.on_event_thread = log.on_event_thread;
    d.could_wait = log.could_wait_on_event_thread;
    d.elsewhere = log.elsewhere;
    std::sort(times.begin(), times.end());
    d.longest_us = times.back();
    d.p99_us = times[times.size() * 99 / 100];
    std::printf(
        "[ figures  ] %-40s longest %7.1f us, p99 %5.1f us; events that slept %d, preempted %d; "
        "sends on the event's thread %d, elsewhere %d; heap %+ld B\n",
        what, d.longest_us, d.p99_us, d.slept, d.preempted, d.on_event_thread, d.elsewhere, d.heap_growth);
    return d;
}

// What every dead destination must hold to, whatever the protocol.
void ExpectQuietDrive(const Drive& d) {
    EXPECT_EQ(d.could_wait, 0) << "a send on the event's thread that could wait";
    EXPECT_EQ(d.threads_after, d.threads_before) << "threads grew";
    EXPECT_LT(d.heap_growth, 64 * 1024) << "heap in use grew";
}

std::uint16_t FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

in_addr Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

// A destination that comes back: a UDP socket on a given port, in a group if asked.
class Listener {
public:
    explicit Listener(std::uint16_t port, std::optional<in_addr> group = std::nullopt, in_addr on = Ip("127.0.0.1")) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = group ? htonl(INADDR_ANY) : on.s_addr;
        a.sin_port = htons(port);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "port " << port;
        if (group) {
            ip_mreq join{};
            join.imr_multiaddr = *group;
            join.imr_interface = on;
            EXPECT_EQ(setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
        }
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Whether a datagram ending with the two slots of event `i` comes within the
    // limit; events keep coming meanwhile, so a keep-alive or a fresh frame may carry it.
    bool HearsEvent(DmxInterface& dmx, int i, std::size_t slot1_at) {
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < end) {
            Event(dmx, i);
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            std::uint8_t buffer[1024];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > static_cast<ssize_t>(slot1_at + 1) && buffer[slot1_at] == (i & 0xFF) &&
                buffer[slot1_at + 1] == ((i >> 8) & 0xFF))
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
};

constexpr std::size_t kArtNetSlot1 = kArtDmxHeaderSize;
constexpr std::size_t kSacnSlot1 = 126;

SacnOptions SacnOptionsFor(std::ostream& err) {
    SacnOptions o;
    o.err = &err;
    o.cid = SacnCid{};  // no installation file from a test
    return o;
}

// Lines said so far, waiting up to `limit` (events keep coming) for there to be `n`.
bool WaitForLines(DmxInterface& dmx, const LockedLines& lines, int n, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (int i = 0; lines.Lines() < n && std::chrono::steady_clock::now() < end; ++i) {
        Event(dmx, i);
        std::this_thread::sleep_for(10ms);
    }
    return lines.Lines() == n;
}

// The first line says the failure, the second that it works again, both naming `to`.
void ExpectFailedOnceAndRecoveredOnce(const LockedLines& lines, const std::string& to, const std::string& why) {
    const std::string t = lines.Text();
    std::printf("[ stderr   ] %s", t.c_str());
    const auto nl = t.find('\n');
    ASSERT_NE(nl, std::string::npos) << t;
    const std::string first = t.substr(0, nl), second = t.substr(nl + 1);
    EXPECT_NE(first.find("cannot send to " + to + ": " + why), std::string::npos) << t;
    EXPECT_NE(second.find("sending to " + to + " works again"), std::string::npos) << t;
}

// ---- A port on loopback where nothing listens ---------------------------------------
//
// Each unicast datagram comes back as ICMP port unreachable, which the output takes in
// on its next send or receive: one line. Once something listens the answers stop, and
// after a quiet spell a send says that it works again. Multicast hears no such answer.

struct LoopbackCase {
    const char* name;
    std::size_t slot1_at;
    bool multicast;  // no answer comes back, so nothing is said
    std::unique_ptr<DmxInterface> (*make)(std::uint16_t port, std::ostream& err);
};

const LoopbackCase kLoopbackCases[] = {
    {"artnet:127.0.0.1:PORT", kArtNetSlot1, false,
     [](std::uint16_t port, std::ostream& err) -> std::unique_ptr<DmxInterface> {
         ArtNetOptions o;
         o.err = &err;
         o.local_port = 0;  // the machine's 6454 belongs to whoever else runs
         return std::make_unique<ArtNetDmx>("127.0.0.1", port, o);
     }},
    {"sacn:127.0.0.1", kSacnSlot1, false,
     [](std::uint16_t port, std::ostream& err) -> std::unique_ptr<DmxInterface> {
         SacnOptions o = SacnOptionsFor(err);
         o.udp_port = port;
         return std::make_unique<SacnDmx>("127.0.0.1", o);
     }},
    {"sacn (multicast on lo)", kSacnSlot1, true,
     [](std::uint16_t port, std::ostream& err) -> std::unique_ptr<DmxInterface> {
         SacnOptions o = SacnOptionsFor(err);
         o.udp_port = port;
         o.multicast_interface = Ip("127.0.0.1");
         return std::make_unique<SacnDmx>(o);
     }},
};

TEST(DeadNetworkLoopback, NothingListeningOnThePortNeitherWaitsNorSpeaksAndFramesArriveOnceSomethingDoes) {
    for (const auto& c : kLoopbackCases) {
        SCOPED_TRACE(c.name);
        const int threads_at_start = RunningThreads();
        {
            std::ostream err(nullptr);
            LockedLines lines;
            err.rdbuf(&lines);
            const std::uint16_t port = FreeUdpPort();
            auto dmx = c.make(port, err);
            ASSERT_EQ(dmx->DmxOpen(1), 1) << lines.Text();
            const Drive d = DriveEvents(*dmx, c.name);
            ExpectQuietDrive(d);
            EXPECT_GT(d.elsewhere, 0) << "paced frames and keep-alives leave from the pacer's thread";

            EXPECT_EQ(lines.Lines(), c.multicast ? 0 : 1) << lines.Text();

            Listener back(port, c.multicast ? std::optional(SacnMulticastGroup(1)) : std::nullopt);
            EXPECT_TRUE(back.HearsEvent(*dmx, 0x1234, c.slot1_at));
            if (c.multicast) {
                EXPECT_EQ(lines.Text(), "");
            } else {
                EXPECT_TRUE(WaitForLines(*dmx, lines, 2, SendFailureReport::kLateFailureQuiet + 3s)) << lines.Text();
                ExpectFailedOnceAndRecoveredOnce(lines, "127.0.0.1:" + std::to_string(port), "Connection refused");
            }
        }
        EXPECT_EQ(RunningThreads(), threads_at_start) << "the output took its threads along";
    }
}

#ifdef LUMIROUTE_HAS_OLA
// olad is on loopback by nature. Not running: the open says so once, and events on the
// output that did not open are harmless. Going away mid-show: one line, then frames are
// dropped without a word until the operator's next Start finds it back, which says so
// once more. The link thread alone touches the daemon's socket.
TEST(DeadNetworkLoopback, OlaWithNoDaemonAndWithADaemonThatGoesAwaySaysOneLineEachAndTheEventsNeverTouchItsSocket) {
    const int threads_at_start = RunningThreads();
    {
        std::ostream err(nullptr);
        LockedLines lines;
        err.rdbuf(&lines);
        auto first = std::make_unique<testing::FakeOlaDaemon>();
        const std::uint16_t port = first->Port();
        first.reset();  // refuses from now on

        OlaOptions o;
        o.err = &err;
        o.server_port = port;
        OlaDmx dmx(o);
        EXPECT_EQ(dmx.DmxOpen(1), 0);
        EXPECT_EQ(lines.Lines(), 1) << lines.Text();
        const Drive none = DriveEvents(dmx, "ola, no daemon");
        ExpectQuietDrive(none);
        EXPECT_EQ(none.on_event_thread + none.elsewhere, 0) << "nothing to send to";
        EXPECT_EQ(lines.Lines(), 1) << lines.Text();

        auto daemon = std::make_unique<testing::FakeOlaDaemon>(port);
        daemon->Listen();
        ASSERT_EQ(dmx.DmxOpen(1), 1) << lines.Text();
        Event(dmx, 1);
        ASSERT_FALSE(daemon->Frames(2000ms).empty());
        daemon.reset();  // goes away: connections and listening socket close

        const Drive gone = DriveEvents(dmx, "ola, daemon gone");
        ExpectQuietDrive(gone);
        EXPECT_EQ(gone.on_event_thread, 0) << "the event's thread wrote to olad's socket";
        EXPECT_EQ(lines.Lines(), 2) << lines.Text();
        EXPECT_NE(lines.Text().find("does not take frames"), std::string::npos) << lines.Text();

        daemon = std::make_unique<testing::FakeOlaDaemon>(port);
        daemon->Listen();
        ASSERT_EQ(dmx.DmxOpen(1), 1) << lines.Text();  // the operator's next Start
        Event(dmx, 0x0203);
        const auto frames = daemon->Frames(2000ms);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().levels[0], 0x03);
        ASSERT_TRUE(dmx.Flush(2000ms));
        EXPECT_EQ(lines.Lines(), 3) << lines.Text();
        EXPECT_NE(lines.Text().find("takes frames again"), std::string::npos) << lines.Text();
        std::printf("[ stderr   ] %s", lines.Text().c_str());

        // The count above sees libola's sends: a frame to a live daemon shows up.
        Log().event_thread = std::this_thread::get_id();
        Log().elsewhere = 0;
        Log().counting = true;
        Event(dmx, 0x0405);
        EXPECT_FALSE(daemon->Frames(2000ms).empty());
        Log().counting = false;
        EXPECT_GT(Log().elsewhere, 0);
    }
    EXPECT_EQ(RunningThreads(), threads_at_start);
}
#endif

// ---- An address with no route, in a network namespace of our own --------------------
//
// Run by dead_network.sh under `unshare -n` as root, with only lo up, so 192.0.2.0/24
// (TEST-NET-1) has no route: every send fails at once with ENETUNREACH. Then the
// destination comes back (an address, a route, a link) and the frames arrive.

class DeadNetworkNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("LUMIROUTE_DEADNET_NETNS"))
            GTEST_SKIP() << "needs a network namespace of its own: run by dead_network.sh";
        err_.rdbuf(&lines_);
    }
    void TearDown() override {
        for (const auto& undo : undo_) Command(undo);
    }
    static void Command(const std::string& args) { ASSERT_EQ(std::system(("ip " + args).c_str()), 0) << "ip " << args; }
    void IpUndo(const std::string& args, const std::string& undo) {
        Command(args);
        undo_.insert(undo_.begin(), undo);
    }
    bool WaitForLines(DmxInterface& dmx, int n) { return lumiroute::WaitForLines(dmx, lines_, n, 3s); }
    void ExpectFailedOnceAndRecoveredOnce(const std::string& to) {
        lumiroute::ExpectFailedOnceAndRecoveredOnce(lines_, to, "Network is unreachable");
    }

    std::ostream err_{nullptr};
    LockedLines lines_;
    std::vector<std::string> undo_;
};

TEST_F(DeadNetworkNamespace, ArtNetToAFixedHostSaysOnceThatItCannotAndOnceThatItWorksAgain) {
    const int threads_at_start = RunningThreads();
    {
        // As the program makes it, listening on 6454 too: the namespace is ours alone.
        auto dmx = CreateDmxInterface("artnet:192.0.2.10:6460", err_);
        ASSERT_EQ(dmx->DmxOpen(1), 1) << lines_.Text();
        const Drive d = DriveEvents(*dmx, "artnet:192.0.2.10:6460, no route");
        ExpectQuietDrive(d);
        EXPECT_EQ(lines_.Lines(), 1) << lines_.Text();

        // Listening before the address comes, or a frame in between would be refused.
        Listener back(6460, std::nullopt, Ip("0.0.0.0"));
        IpUndo("addr add 192.0.2.10/32 dev lo", "addr del 192.0.2.10/32 dev lo");
        EXPECT_TRUE(back.HearsEvent(*dmx, 0x0506, kArtNetSlot1));
        EXPECT_TRUE(WaitForLines(*dmx, 2)) << lines_.Text();
        ExpectFailedOnceAndRecoveredOnce("192.0.2.10:6460");
    }
    EXPECT_EQ(RunningThreads(), threads_at_start);
}

TEST_F(DeadNetworkNamespace, SacnUnicastSaysOnceThatItCannotAndOnceThatItWorksAgain) {
    const int threads_at_start = RunningThreads();
    {
        SacnDmx dmx("192.0.2.11", SacnOptionsFor(err_));
        ASSERT_EQ(dmx.DmxOpen(1), 1) << lines_.Text();
        const Drive d = DriveEvents(dmx, "sacn:192.0.2.11, no route");
        ExpectQuietDrive(d);
        EXPECT_EQ(lines_.Lines(), 1) << lines_.Text();

        Listener back(kSacnUdpPort, std::nullopt, Ip("0.0.0.0"));
        IpUndo("addr add 192.0.2.11/32 dev lo", "addr del 192.0.2.11/32 dev lo");
        EXPECT_TRUE(back.HearsEvent(dmx, 0x0708, kSacnSlot1));
        EXPECT_TRUE(WaitForLines(dmx, 2)) << lines_.Text();
        ExpectFailedOnceAndRecoveredOnce("192.0.2.11:5568");
    }
    EXPECT_EQ(RunningThreads(), threads_at_start);
}

TEST_F(DeadNetworkNamespace, SacnMulticastSaysOnceThatItCannotAndOnceThatItWorksAgain) {
    const int threads_at_start = RunningThreads();
    {
        SacnDmx dmx(SacnOptionsFor(err_));  // the routing table picks the way: there is none
        ASSERT_EQ(dmx.DmxOpen(1), 1) << lines_.Text();
        const Drive d = DriveEvents(dmx, "sacn (multicast), no route");
        ExpectQuietDrive(d);
        EXPECT_EQ(lines_.Lines(), 1) << lines_.Text();

        IpUndo("link set lo multicast on", "link set lo multicast off");
        IpUndo("route add 239.0.0.0/8 dev lo", "route del 239.0.0.0/8 dev lo");
        Listener back(kSacnUdpPort, SacnMulticastGroup(1));
        EXPECT_TRUE(back.HearsEvent(dmx, 0x090A, kSacnSlot1));
        EXPECT_TRUE(WaitForLines(dmx, 2)) << lines_.Text();
        ExpectFailedOnceAndRecoveredOnce("239.255.0.1:5568");
    }
    EXPECT_EQ(RunningThreads(), threads_at_start);
}

// Discovery needs an interface that can broadcast: one end of a veth pair whose other
// end has no address, so it answers nothing, not even the neighbour lookup, and drops
// every frame. A node on that link answers a poll (the reply is sent to our own
// address). First the link goes down, and with it the route; then, up again, the node
// turns out not to be there (the lookup fails: no route to host), until its address
// appears.
TEST_F(DeadNetworkNamespace, ArtNetDiscoverySaysOnceThatItCannotReachItsNodeAndOnceThatItWorksAgain) {
    IpUndo("link add lrdead0 type veth peer name lrdead1", "link del lrdead0");
    Command("addr add 192.0.2.1/24 brd + dev lrdead0");
    Command("link set lrdead1 up");
    Command("link set lrdead0 up");
    const int threads_at_start = RunningThreads();
    {
        ArtNetOptions o;
        o.err = &err_;
        // Polls only the link under test: the node's address that turns up later on the
        // far end (a /32, which has no broadcast) would otherwise be said to be skipped.
        ArtNetDmx dmx(ArtNetDiscovery{"lrdead0"}, o);
        ASSERT_EQ(dmx.DmxOpen(1), 1) << lines_.Text();

        // The node's reply: IP field 192.0.2.2, one output port on port-address 0.
        std::vector<std::uint8_t> reply(239, 0);
        const char id[] = "Art-Net";
        std::copy(id, id + 8, reply.begin());
        reply[9] = 0x21;
        const in_addr node = Ip("192.0.2.2");
        std::memcpy(reply.data() + 10, &node, 4);
        reply[173] = 1;
        reply[174] = 0x80;
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // A reply counts only from the address it names, and that address is not on
        // this side of the link (nor, until later, on the other): the reply leaves from
        // it all the same, as the node's own would.
        const int on = 1;
        ASSERT_EQ(setsockopt(fd, SOL_IP, IP_TRANSPARENT, &on, sizeof on), 0) << std::strerror(errno);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr = node;
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self), 0) << std::strerror(errno);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kArtNetUdpPort);
        to.sin_addr = Ip("192.0.2.1");
        // Answers as after a poll, so that the node stays in the table (three polls).
        const auto answer = [&] {
            sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            const auto end = std::chrono::steady_clock::now() + 2s;
            while (dmx.Subscribers().empty() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(5ms);
            return dmx.Subscribers().size() == 1;
        };
        ASSERT_TRUE(answer());

        Command("link set lrdead0 down");
        const Drive down = DriveEvents(dmx, "artnet discovery, no route to its node");
        ExpectQuietDrive(down);
        EXPECT_EQ(lines_.Lines(), 1) << lines_.Text();
        Command("link set lrdead0 up");
        EXPECT_TRUE(WaitForLines(dmx, 2)) << lines_.Text();
        ExpectFailedOnceAndRecoveredOnce("192.0.2.2:6454");

        ASSERT_TRUE(answer());
        // The neighbour lookup gives up after about three seconds.
        EXPECT_TRUE(lumiroute::WaitForLines(dmx, lines_, 3, 6s)) << lines_.Text();
        ASSERT_TRUE(answer());
        const Drive absent = DriveEvents(dmx, "artnet discovery, node absent from its link");
        ExpectQuietDrive(absent);
        EXPECT_EQ(lines_.Lines(), 3) << lines_.Text();

        Command("addr add 192.0.2.2/32 dev lrdead1");  // here after all
        ASSERT_TRUE(answer());
        EXPECT_TRUE(lumiroute::WaitForLines(dmx, lines_, 4, SendFailureReport::kLateFailureQuiet + 3s))
            << lines_.Text();
        const std::string t = lines_.Text();
        std::printf("[ stderr   ] %s", t.c_str());
        EXPECT_NE(t.find("cannot send to 192.0.2.2:6454: No route to host"), std::string::npos) << t;
        const std::string last = t.substr(t.rfind('\n', t.size() - 2) + 1);
        EXPECT_NE(last.find("sending to 192.0.2.2:6454 works again"), std::string::npos) << t;
        close(fd);
    }
    EXPECT_EQ(RunningThreads(), threads_at_start);
}

}  // namespace
}  // namespace lumiroute
