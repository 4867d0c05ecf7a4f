// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/udp_transport.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ipv4.h"
#include "base/message_text.h"

namespace lumiroute {

namespace {

bool GetAddrInfo(const std::string& host, in_addr& out, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        why = rc == EAI_SYSTEM ? ErrorText(errno) : gai_strerror(rc);
        if (found) freeaddrinfo(found);
        return false;
    }
    out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Writes one whole line at once, so lines from the sending thread and the caller's
// do not interleave mid-line on a shared stream.
void Say(std::ostream& err, const std::string& line) { err << line + "\n" << std::flush; }

DatagramPortSetup SetupFor(std::string host, std::uint16_t port, std::string label, std::ostream& err) {
    DatagramPortSetup setup;
    setup.host = std::move(host);
    setup.port = port;
    setup.label = std::move(label);
    setup.err = &err;
    return setup;
}

}  // namespace

std::unique_ptr<DatagramPort> MakeUdpTransport(const DatagramPortSetup& setup) {
    return std::make_unique<UdpTransport>(setup);
}

// Shared by the transport and the thread that runs it. The thread touches nothing else
// of the transport's (it has its own copies of the host and the resolver), so a
// transport can go while a name server keeps the lookup waiting: the thread is let go
// and frees this when the answer comes.
struct UdpTransport::Lookup {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool ok = false;
    in_addr address{};
    std::string why;
};

UdpTransport::UdpTransport(DatagramPortSetup setup, HostResolver resolve, std::chrono::milliseconds resolve_timeout)
    : DatagramPort(setup.port, setup.label, setup.Err()),
      setup_(std::move(setup)),
      label_(setup_.label),
      err_(setup_.Err()),
      resolve_(resolve ? std::move(resolve) : HostResolver(GetAddrInfo)),
      resolve_timeout_(resolve_timeout) {}

UdpTransport::UdpTransport(std::string host, std::uint16_t port, std::string label, std::ostream& err,
                           HostResolver resolve, std::chrono::milliseconds resolve_timeout)
    : UdpTransport(SetupFor(std::move(host), port, std::move(label), err), std::move(resolve), resolve_timeout) {}

UdpTransport::~UdpTransport() {
    if (fd_ >= 0) close(fd_);
    if (!lookup_thread_.joinable()) return;
    std::unique_lock lock(lookup_->mutex);
    const bool done = lookup_->done;
    lock.unlock();
    // getaddrinfo cannot be interrupted, and a name server that does not answer holds
    // it for the resolver's retries, half a minute or more: waiting here would hold
    // the program's exit that long.
    if (done)
        lookup_thread_.join();  // it has only to return
    else
        lookup_thread_.detach();
}

bool UdpTransport::Resolve(in_addr& out) {
    // An address needs no name server, and "localhost" is this machine as every setting
    // takes it, whatever the hosts file says.
    if (const auto address = ParseIpv4(setup_.host)) {
        out.s_addr = htonl(*address);
        return true;
    }

    std::string shown = "\"";
    shown += ShortForMessage(setup_.host);
    shown += '"';
    if (!lookup_) {
        auto lookup = std::make_shared<Lookup>();
        try {
            lookup_thread_ = std::thread([lookup, resolve = resolve_, host = setup_.host] {
                in_addr address{};
                std::string why;
                const bool ok = resolve(host, address, why);
                {
                    std::lock_guard lock(lookup->mutex);
                    lookup->done = true;
                    lookup->ok = ok;
                    lookup->address = address;
                    lookup->why = std::move(why);
                }
                lookup->done_cv.notify_all();
            });
        } catch (const std::system_error& e) {
            Say(err_, label_ + ": cannot look up host " + shown + ": " + e.what());
            return false;
        }
        lookup_ = std::move(lookup);
    }

    std::unique_lock lock(lookup_->mutex);
    if (!lookup_->done_cv.wait_for(lock, resolve_timeout_, [&] { return lookup_->done; })) {
        lock.unlock();
        std::ostringstream line;
        line << label_ << ": no answer looking up host " << shown << " within " << resolve_timeout_.count()
             << " ms; the next open takes its answer if it has come";
        Say(err_, line.str());
        return false;
    }
    const bool ok = lookup_->ok;
    out = lookup_->address;
    const std::string why = lookup_->why;
    lock.unlock();
    lookup_thread_.join();  // it has answered: it has only to return
    lookup_.reset();        // a failed lookup is asked again at the next Open
    if (!ok) Say(err_, label_ + ": cannot resolve host " + shown + ": " + why);
    return ok;
}

bool UdpTransport::Open() {
    if (fd_ >= 0) return true;
    in_addr destination{};
    if (!Resolve(destination)) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Say(err_, label_ + ": cannot create UDP socket: " + ErrorText(errno));
        return false;
    }
    // Nodes are often reached through a subnet broadcast address; without this the
    // kernel refuses those with EACCES.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
    // An unconnected socket otherwise drops the ICMP that comes back for what it sent,
    // and a node that is up without its protocol running would go unreported. What
    // comes back queues on the socket until read, and counts against the room for what
    // it receives: a send that it fails reads it, and so does every receive.
    setsockopt(fd, IPPROTO_IP, IP_RECVERR, &yes, sizeof yes);
    const auto& multicast_interface = setup_.multicast_interface;
    if (multicast_interface &&
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &*multicast_interface, sizeof *multicast_interface) != 0) {
        Say(err_,
            label_ + ": cannot send multicast through " + Ipv4Text(*multicast_interface) + ": " + ErrorText(errno));
        close(fd);
        return false;
    }
    if (setup_.listen_port && !Bind(fd)) {
        close(fd);
        return false;
    }
    destination_ = destination;
    fd_ = fd;
    return true;
}

bool UdpTransport::Bind(int fd) {
    // Both options, so that another Art-Net program on this machine can listen too,
    // whichever of them it sets.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(*setup_.listen_port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const std::string why = ErrorText(errno);
        Say(err_, label_ + ": cannot listen on UDP port " + std::to_string(*setup_.listen_port) + ": " + why +
                      (setup_.listen_required ? "" : "; polls from other controllers go unanswered"));
        return !setup_.listen_required;
    }
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) local_port_ = ntohs(local.sin_port);
    return true;
}

int UdpTransport::Transmit(std::span<const std::uint8_t> datagram, in_addr address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr = address;
    const auto send = [&] {
        return sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    const int error = send() < 0 ? errno : 0;
    // A late failure waiting on the socket fails the next send, whatever it was about,
    // so there is no need to look for one before each datagram: when a send fails, take
    // in what came back (it names the destination it was about) and send this one again.
    if (error != 0 && error != EAGAIN && error != EWOULDBLOCK && ReadLateFailures()) return send() < 0 ? errno : 0;
    return error;
}

bool UdpTransport::ReadLateFailures() {
    bool any = false;
    // Bounded: what waits beyond this is read at the next send.
    for (int i = 0; i < 64; ++i) {
        sockaddr_in to{};
        std::uint8_t data[64];
        iovec part{data, sizeof data};
        alignas(cmsghdr) std::uint8_t control[256];
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(fd_, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
        any = true;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
            sock_extended_err e;
            std::memcpy(&e, CMSG_DATA(c), sizeof e);
            // A path that takes smaller packets is the kernel's business, not a failure.
            if (e.ee_errno == EMSGSIZE) continue;
            NoteLate(static_cast<int>(e.ee_errno), to.sin_addr, ntohs(to.sin_port));
        }
    }
    return any;
}

std::optional<std::size_t> UdpTransport::Receive(std::span<std::uint8_t> buffer, sockaddr_in& from) {
    if (fd_ < 0) return std::nullopt;
    ReadLateFailures();
    const auto receive = [&] {
        socklen_t len = sizeof from;
        return recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                        &len);
    };
    ssize_t n = receive();
    const int error = n < 0 ? errno : 0;
    if (error != 0 && error != EAGAIN && error != EWOULDBLOCK && ReadLateFailures()) n = receive();
    if (n < 0) return std::nullopt;
    return std::min(static_cast<std::size_t>(n), buffer.size());
}

}  // namespace lumiroute
