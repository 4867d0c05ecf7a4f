// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ipv4_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

#include "base/ipv4.h"
#include "base/message_text.h"

namespace lumiroute {

namespace {

// "192.0.2.1/24" for an address and its netmask.
std::string WithPrefix(in_addr address, int prefix) { return Ipv4Text(address) + "/" + std::to_string(prefix); }

}  // namespace

std::vector<Ipv4Interface> PollableInterfaces(const std::vector<InterfaceAddress>& addresses,
                                              std::vector<std::string>* skipped) {
    std::vector<Ipv4Interface> out;
    for (const InterfaceAddress& a : addresses) {
        if (!(a.flags & IFF_UP) || (a.flags & IFF_LOOPBACK)) continue;
        const std::uint32_t mask = ntohl(a.netmask.s_addr);
        const int prefix = std::popcount(mask);
        const char* why = nullptr;
        if (a.flags & IFF_POINTOPOINT)
            why = "a point-to-point link has no broadcast address";
        else if (!(a.flags & IFF_BROADCAST))
            why = "the interface cannot broadcast";
        else if (prefix >= 31)
            why = "a /31 or /32 subnet has no broadcast address";
        if (why) {
            if (skipped)
                skipped->push_back("interface \"" + ShortForMessage(a.name) + "\" (" + WithPrefix(a.address, prefix) +
                                   ") is not polled: " + why);
            continue;
        }
        Ipv4Interface it;
        it.name = a.name;
        it.address = a.address;
        it.netmask = a.netmask;
        // An address added without a broadcast address reports none or its own; a poll
        // sent there would reach nobody but us.
        const bool reported =
            a.broadcast && a.broadcast->s_addr != a.address.s_addr && a.broadcast->s_addr != htonl(INADDR_ANY);
        it.broadcast = reported ? *a.broadcast : in_addr{a.address.s_addr | ~a.netmask.s_addr};
        out.push_back(std::move(it));
    }
    return out;
}

std::vector<InterfaceAddress> SystemInterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        InterfaceAddress a;
        a.name = i->ifa_name;
        a.flags = i->ifa_flags;
        a.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        a.netmask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr;
        // On a point-to-point link the same field holds the peer's address.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr && i->ifa_broadaddr->sa_family == AF_INET)
            a.broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr;
        out.push_back(std::move(a));
    }
    freeifaddrs(list);
    return out;
}

InterfaceLister PollableInterfaceLister(std::function<std::vector<InterfaceAddress>()> source,
                                        std::function<void(const std::string&)> say) {
    // Listed from the window's thread at an open and from the output's thread at every poll.
    struct Said {
        std::mutex mutex;
        std::set<std::string> lines;
    };
    return [source = std::move(source), say = std::move(say), said = std::make_shared<Said>()] {
        std::vector<std::string> skipped;
        auto out = PollableInterfaces(source(), &skipped);
        for (const std::string& line : skipped) {
            std::unique_lock lock(said->mutex);
            if (!said->lines.insert(line).second) continue;
            lock.unlock();
            say(line);
        }
        return out;
    };
}

InterfaceLister PolledInterfaceLister(std::string only, std::ostream& err) {
    return PollableInterfaceLister(
        [only = std::move(only)] {
            auto all = SystemInterfaceAddresses();
            if (!only.empty()) std::erase_if(all, [&](const InterfaceAddress& a) { return a.name != only; });
            return all;
        },
        [&err](const std::string& line) { err << "Art-Net output: " << line << std::endl; });
}

std::vector<Ipv4Interface> BroadcastInterfaces() { return PollableInterfaces(SystemInterfaceAddresses()); }

std::optional<Ipv4Interface> InterfaceFor(const std::vector<Ipv4Interface>& interfaces, in_addr peer) {
    for (const auto& i : interfaces)
        if (i.Holds(peer)) return i;
    return std::nullopt;
}

std::optional<in_addr> LocalAddressToward(in_addr peer) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);  // any port: connect on UDP only picks the route
    to.sin_addr = peer;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0;
    close(fd);
    if (!ok) return std::nullopt;
    return local.sin_addr;
}

}  // namespace lumiroute
