#pragma once

// IPv4 addresses as messages and settings write them.

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace lumiroute {

// "192.0.2.1" for an address in network byte order, as sockets hold it.
std::string Ipv4Text(in_addr address);
// The same for an address in host byte order, as the remotes keep it.
std::string Ipv4Text(std::uint32_t host_order);

}  // namespace lumiroute
