#pragma once

#include <netinet/in.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumiroute {

// An IPv4 interface that is up and has a broadcast address.
struct Ipv4Interface {
    std::string name;
    in_addr address{};
    in_addr netmask{};
    in_addr broadcast{};

    bool Holds(in_addr peer) const { return (peer.s_addr & netmask.s_addr) == (address.s_addr & netmask.s_addr); }
};

// Lists the interfaces as they are now; tests pass their own.
using InterfaceLister = std::function<std::vector<Ipv4Interface>()>;

// Every IPv4 interface that is up and can broadcast (loopback cannot), from getifaddrs.
std::vector<Ipv4Interface> BroadcastInterfaces();

// The interface whose subnet holds `peer`, if any.
std::optional<Ipv4Interface> InterfaceFor(const std::vector<Ipv4Interface>& interfaces, in_addr peer);

// The local address the kernel would send to `peer` from: a routing lookup, no
// packet goes out. Nothing when there is no route.
std::optional<in_addr> LocalAddressToward(in_addr peer);

}  // namespace lumiroute
