// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/artnet_dmx.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ostream>
#include <utility>

#include "base/ipv4.h"
#include "base/message_text.h"
#include "dmx/udp_transport.h"

namespace lumiroute {

namespace {

constexpr const char* kLabel = "Art-Net output";
// The listener wakes at least this often even when nothing happens, so an interface
// that comes up is polled on without waiting for traffic.
constexpr std::chrono::milliseconds kMaxServiceSleep{1000};

std::uint8_t ValidSequence(std::uint8_t s) { return s == 0 ? 1 : s; }

std::uint8_t NextSequence(std::uint8_t s) { return s == 255 ? 1 : static_cast<std::uint8_t>(s + 1); }

int MakeEventFd() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

std::unique_ptr<DatagramPort> MakePort(const ArtNetOptions& options, std::string host, std::uint16_t udp_port,
                                       bool discovering) {
    DatagramPortSetup setup;
    setup.host = std::move(host);
    setup.port = udp_port;
    setup.label = kLabel;
    setup.err = &options.Err();
    // Without a fixed node nothing works unless the replies come back to us.
    setup.listen_port = options.local_port;
    setup.listen_required = discovering;
    return options.ports ? options.ports(setup) : MakeUdpTransport(setup);
}

// Whether a node that answered from `source` may have its frames sent there. Art-Net
// sends a node's ArtDmx to its reply's IP field, and Art-Net 4 asks nodes to fill it
// with their own source address (a node with many ports answers once per port, from
// one address). Taken from the field alone, a reply from anyone could take a working
// node's entry over, or empty it, and aim 44 frames a second at any host it names; so
// the output takes a reply only when the field is its source (or blank), and the node
// is the source. Our polls go only to the directed broadcast of the subnets we poll,
// so every node that can answer lives on one of them: the source must be a host on
// one, never its broadcast or network address (a forged source beyond the router
// gains nothing).
bool MayDriveAt(in_addr source, const std::vector<Ipv4Interface>& interfaces) {
    const auto on = InterfaceFor(interfaces, source);
    if (!on) return false;
    const std::uint32_t host = source.s_addr & ~on->netmask.s_addr;
    return host != 0 && host != (~on->netmask.s_addr);
}

}  // namespace

ArtNetDmx::ArtNetDmx(const sockaddr_in& destination, ArtNetOptions options)
    : ArtNetDmx(Ipv4Text(destination.sin_addr), ntohs(destination.sin_port), std::nullopt, std::move(options)) {}

ArtNetDmx::ArtNetDmx(std::string host, std::uint16_t udp_port, ArtNetOptions options)
    : ArtNetDmx(std::move(host), udp_port, std::nullopt, std::move(options)) {}

// Discovery sends only to the addresses it finds, never to a destination of its own.
ArtNetDmx::ArtNetDmx(ArtNetDiscovery discovery, ArtNetOptions options)
    : ArtNetDmx("0.0.0.0", kArtNetUdpPort, std::move(discovery), std::move(options)) {}

ArtNetDmx::ArtNetDmx(std::string host, std::uint16_t udp_port, std::optional<ArtNetDiscovery> discovery,
                     ArtNetOptions options)
    : discovering_(discovery.has_value()),
      interface_(discovery ? discovery->interface : std::string()),
      host_(std::move(host)),
      err_(options.Err()),
      port_(MakePort(options, host_, udp_port, discovering_)),
      make_wake_fd_(options.make_wake_fd ? std::move(options.make_wake_fd) : std::function<int()>(MakeEventFd)),
      list_interfaces_(options.interfaces ? std::move(options.interfaces)
                       : discovering_     ? PolledInterfaceLister(interface_, err_)
                                          : InterfaceLister(BroadcastInterfaces)),
      clock_(options.clock ? *options.clock : steady_clock_),
      own_thread_(!options.clock),
      sequence_(ValidSequence(options.first_sequence)),
      paced_(options.clock, [this](const Universe& frame) { return SendFrame(frame); }) {}

ArtNetDmx::~ArtNetDmx() {
    StopService();
    if (wake_fd_ >= 0) close(wake_fd_);
}

int ArtNetDmx::DmxOpen(int port) {
    if (port < 1 || port > 3) return 0;
    std::vector<Ipv4Interface> interfaces;
    if (discovering_) {
        interfaces = ListInterfaces();
        if (interfaces.empty()) {
            err_ << std::string(kLabel) + ": " +
                        (interface_.empty()
                             ? std::string("no IPv4 interface with a broadcast address is up")
                             : "no interface \"" + interface_ + "\" with an IPv4 broadcast address is up") +
                        "\n"
                 << std::flush;
            return 0;
        }
    }
    if (!port_->Open()) return 0;
    // Discovery is deaf without its listener; a fixed node's frames need none.
    if (own_thread_ && !StartService() && discovering_) return 0;
    port_address_ = static_cast<std::uint16_t>(port - 1);
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            open_ = true;
            sent_ = false;
            last_frame_.reset();
            if (discovering_) nodes_.Start(clock_.Now());
        }
        if (discovering_) interfaces_ = std::move(interfaces);
    }
    paced_.Open();
    if (service_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wake_fd_, &one, sizeof one);  // the first poll goes out now
    }
    return 1;
}

bool ArtNetDmx::StartService() {
    if (service_.joinable()) return true;
    // Without its wake-up the thread could be stopped only by a datagram or its next
    // timeout: no thread rather than one that holds the program's exit.
    if (wake_fd_ < 0) wake_fd_ = make_wake_fd_();
    if (wake_fd_ < 0) {
        err_ << std::string(kLabel) + ": cannot start listening: " + ErrorText(errno) + "\n" << std::flush;
        return false;
    }
    try {
        stop_ = false;
        service_ = std::thread([this] { RunService(); });
    } catch (const std::system_error& e) {
        err_ << std::string(kLabel) + ": cannot start listening: " + e.what() + "\n" << std::flush;
        return false;
    }
    return true;
}

void ArtNetDmx::DmxClose() {
    paced_.Close();
    std::lock_guard lock(mutex_);
    open_ = false;
    last_frame_.reset();
    nodes_.Stop();
}

void ArtNetDmx::DmxSetChannel(int channel, int value) { paced_.SetChannel(channel, value); }

void ArtNetDmx::EndOfEvent() { paced_.EndOfEvent(); }

void ArtNetDmx::Poll() {
    paced_.Poll();
    Service();
}

std::vector<in_addr> ArtNetDmx::Subscribers() const {
    std::lock_guard lock(mutex_);
    return nodes_.Subscribers(port_address_);
}

std::vector<Ipv4Interface> ArtNetDmx::ListInterfaces() const {
    auto all = list_interfaces_();
    if (!interface_.empty()) std::erase_if(all, [&](const Ipv4Interface& i) { return i.name != interface_; });
    return all;
}

Handoff ArtNetDmx::SendFrame(const Universe& frame) {
    std::lock_guard lock(mutex_);
    const std::uint16_t port_address = port_address_;
    const ArtDmxPacket packet = EncodeArtDmx(port_address, sequence_, frame);
    if (!discovering_) {
        if (!port_->Send(packet)) return Handoff::WouldBlock;  // the retry reuses this number
    } else {
        last_frame_ = frame;
        sent_ = true;  // the port has data, whether or not a node takes it now
        std::vector<in_addr> to = nodes_.Subscribers(port_address);
        // Art-Net 4: a universe nobody outputs stays off the network.
        if (to.empty()) return Handoff::Taken;
        if (to.size() > ArtNetNodeTable::kUnicastLimit) {
            to.clear();
            for (const auto& i : interfaces_) to.push_back(i.broadcast);
        }
        bool blocked = false;
        for (const in_addr ip : to) blocked |= !port_->SendTo(packet, ip);
        if (blocked) return Handoff::WouldBlock;  // all again, with this number
    }
    sent_ = true;
    sequence_ = NextSequence(sequence_);
    return Handoff::Taken;
}

void ArtNetDmx::Hear(std::span<const std::uint8_t> datagram, in_addr from) {
    if (IsArtPoll(datagram)) {
        Answer(from);
        return;
    }
    if (!discovering_) return;
    const auto reply = DecodeArtPollReply(datagram, from);
    if (!reply) return;
    std::lock_guard lock(mutex_);
    if (!open_) return;
    // A blank IP field was read as the source; any other must name the sender itself.
    if (reply->ip.s_addr != from.s_addr) return;
    if (!MayDriveAt(from, interfaces_)) return;
    const std::uint16_t port_address = port_address_;
    if (!nodes_.Heard(*reply, port_address) || !last_frame_) return;
    // A node that comes up mid-show gets the current look now, not at the next
    // keep-alive.
    const ArtDmxPacket packet = EncodeArtDmx(port_address, sequence_, *last_frame_);
    port_->SendTo(packet, reply->ip);
    sequence_ = NextSequence(sequence_);
}

void ArtNetDmx::Answer(in_addr from) {
    {
        // Before the interface list: a flood of polls costs no system call either.
        std::lock_guard lock(mutex_);
        if (!open_) return;  // no open port, nothing to describe
        if (!answers_.Take(from, clock_.Now())) return;
    }
    // Outside the lock: the interface list and the route lookup are system calls.
    const std::vector<Ipv4Interface> interfaces = discovering_ ? std::vector<Ipv4Interface>{} : ListInterfaces();
    std::lock_guard lock(mutex_);
    if (!open_) return;  // closed meanwhile
    const auto on = InterfaceFor(discovering_ ? interfaces_ : interfaces, from);
    ArtControllerPort p;
    if (on)
        p.ip = on->address;
    else if (const auto local = LocalAddressToward(from))
        p.ip = *local;
    p.port_address = port_address_;
    p.sending = sent_;
    p.reply_count = ++replies_;
    // To the Art-Net port, where Art-Net sends everything, and never to the port the
    // poll came from: a forged poll could otherwise aim the reply at any service.
    port_->SendTo(EncodeArtPollReply(p), from);
}

PacerClock::time_point ArtNetDmx::Service() {
    std::array<std::uint8_t, 1500> buffer;
    sockaddr_in from{};
    // Bounded, so a flood of traffic cannot hold off the polls.
    for (int i = 0; i < 256; ++i) {
        const auto n = port_->Receive(buffer, from);
        if (!n) break;
        Hear(std::span(buffer.data(), *n), from.sin_addr);
    }
    if (!discovering_) return PacerClock::time_point::max();
    const auto now = clock_.Now();
    {
        std::lock_guard lock(mutex_);
        if (!nodes_.PollDue(now)) return nodes_.NextPoll();
    }
    auto interfaces = ListInterfaces();  // an interface that came up since is polled too
    std::lock_guard lock(mutex_);
    if (!nodes_.PollDue(now)) return nodes_.NextPoll();  // closed meanwhile
    interfaces_ = std::move(interfaces);
    const ArtPollPacket poll = EncodeArtPoll();
    for (const auto& i : interfaces_) port_->SendTo(poll, i.broadcast);
    // A node that left takes any failure of its own along, so the next one is said.
    for (const in_addr gone : nodes_.PollSent(now)) port_->Forget(gone);
    return nodes_.NextPoll();
}

void ArtNetDmx::RunService() {
    while (!stop_) {
        const auto next = Service();
        using Duration = std::chrono::steady_clock::duration;
        const auto wait = std::clamp<Duration>(next - clock_.Now(), Duration::zero(), kMaxServiceSleep);
        pollfd fds[2] = {{port_->Fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        // Rounded up, so a poll due in half a millisecond does not spin. Never without
        // a bound, even with no polls to send (a fixed host): a port that cannot wake
        // the thread is still read.
        const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
        if (poll(fds, 2, ms) > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count;
            [[maybe_unused]] const auto n = read(wake_fd_, &count, sizeof count);
        }
    }
}

void ArtNetDmx::StopService() {
    if (!service_.joinable()) return;
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(wake_fd_, &one, sizeof one);
    service_.join();
}

}  // namespace lumiroute
