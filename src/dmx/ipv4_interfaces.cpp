#include "dmx/ipv4_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumiroute {

std::vector<Ipv4Interface> BroadcastInterfaces() {
    std::vector<Ipv4Interface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
        Ipv4Interface it;
        it.name = i->ifa_name;
        it.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
        it.netmask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr;
        it.broadcast = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr;
        out.push_back(std::move(it));
    }
    freeifaddrs(list);
    return out;
}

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
