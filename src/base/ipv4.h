// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// IPv4 addresses as messages and settings write them.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumiroute {

// "192.0.2.1" for an address in network byte order, as sockets hold it.
std::string Ipv4Text(in_addr address);
// The same for an address in host byte order, as the remotes keep it.
std::string Ipv4Text(std::uint32_t host_order);

// An address as every setting takes it, in host byte order: four decimal parts of
// 0..255 without leading zeros (another tool would read "010" as octal, another
// machine), or "localhost", which is 127.0.0.1 wherever an address is asked for.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
// "localhost" in any case.
bool IsLocalhost(std::string_view text);

// A UDP or TCP port: 1..65535 in decimal digits only, so "+1", " 1" and "1x" are refused
// rather than half-read.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// Where a remote listens: "ADDRESS:PORT", or "PORT" alone for 127.0.0.1.
struct Ipv4Endpoint {
    std::uint32_t address = INADDR_LOOPBACK;  // host byte order
    std::uint16_t port = 0;
    bool operator==(const Ipv4Endpoint&) const = default;
};
// nullopt with `problem` set to a one-line reason.
std::optional<Ipv4Endpoint> ParseIpv4Endpoint(std::string_view text, std::string& problem);

}  // namespace lumiroute
