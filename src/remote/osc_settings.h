// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The OSC remote's lines of the settings file:
//   osc = ADDRESS:PORT     where to listen (a port alone: 127.0.0.1 only); no line: off
//   osc_reply_port = N     send feedback to this port of each client instead of the
//                          port it sent from (TouchOSC's separate receive port)
//   osc_allow = CIDR[,CIDR...]   who may talk to it; default: the subnet of the
//                          interface it listens on, or loopback

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ipv4_interfaces.h"
#include "base/settings.h"

namespace lumiroute::remote {

struct Cidr {
    std::uint32_t network = 0;  // host byte order
    int prefix = 32;
    bool Holds(std::uint32_t address) const {
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (address & mask) == (network & mask);
    }
    bool operator==(const Cidr&) const = default;
};

struct OscSettings {
    bool enabled = false;
    std::uint32_t address = INADDR_LOOPBACK;  // host byte order
    std::uint16_t port = 0;
    std::optional<std::uint16_t> reply_port;
    std::vector<Cidr> allow;  // empty: the default, see DefaultAllow
    // Not empty when a line is wrong: the one-line reason, naming file and line. The
    // remote then stays off.
    std::string problem;
};

// Declares the OSC keys in `settings` and reads their lines; the last of each counts.
// No `osc` line, or a file that cannot be used: off.
OscSettings ReadOscSettings(Settings& settings);

// "ADDRESS/BITS" or an ADDRESS alone (/32); "localhost" alone is the loopback network,
// 127.0.0.0/8, which is what this machine may send from.
std::optional<Cidr> ParseCidr(std::string_view text);
std::string FormatAddress(std::uint32_t address);

// Whom to hear by default: loopback only for a loopback address; the subnet of the
// interface that holds the address; every interface's subnet (and loopback) for
// 0.0.0.0.
std::vector<Cidr> DefaultAllow(std::uint32_t address, const std::vector<Ipv4Interface>& interfaces);

}  // namespace lumiroute::remote
