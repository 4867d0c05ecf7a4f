// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <functional>
#include <iosfwd>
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

// One IPv4 address of an interface as the system lists it (getifaddrs).
struct InterfaceAddress {
    std::string name;
    unsigned flags = 0;  // IFF_UP, IFF_BROADCAST, IFF_LOOPBACK, IFF_POINTOPOINT ...
    in_addr address{};
    in_addr netmask{};
    // What the system reports as the broadcast address. An address added without one
    // (`ip addr add 192.0.2.1/24 dev X`) reports none, or its own address.
    std::optional<in_addr> broadcast;
};

// The interfaces to poll among `addresses`: each one that is up, is not loopback and
// has a subnet with a broadcast address. That is the one the system reports, else the
// directed broadcast of address and netmask. A point-to-point link, a /31 or /32 has no
// broadcast address; each such address is skipped and, when `skipped` is given, gets
// one line there saying why (the interface and its address, no newline).
std::vector<Ipv4Interface> PollableInterfaces(const std::vector<InterfaceAddress>& addresses,
                                              std::vector<std::string>* skipped = nullptr);

// Every IPv4 address of every interface, from getifaddrs; empty when that fails.
std::vector<InterfaceAddress> SystemInterfaceAddresses();

// A lister of PollableInterfaces(source()) that hands `say` the line for each skipped
// address once, the first time it is seen, and never again however often it lists.
InterfaceLister PollableInterfaceLister(std::function<std::vector<InterfaceAddress>()> source,
                                        std::function<void(const std::string&)> say);

// What Art-Net discovery polls on: the system's interfaces as PollableInterfaceLister
// lists them, only those named `only` when it is not empty; each skipped address gets
// its line on `err` once. `err` must outlive the lister.
InterfaceLister PolledInterfaceLister(std::string only, std::ostream& err);

// The system's interfaces that can broadcast, as PollableInterfaces gives them, without
// a word on those it leaves out: for finding our own address, not for polling.
std::vector<Ipv4Interface> BroadcastInterfaces();

// The interface whose subnet holds `peer`, if any.
std::optional<Ipv4Interface> InterfaceFor(const std::vector<Ipv4Interface>& interfaces, in_addr peer);

// The local address the kernel would send to `peer` from: a routing lookup, no
// packet goes out. Nothing when there is no route.
std::optional<in_addr> LocalAddressToward(in_addr peer);

}  // namespace lumiroute
