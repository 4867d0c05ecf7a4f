// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ipv4.h"

#include <arpa/inet.h>

#include "base/message_text.h"

namespace lumiroute {

// Turns IPv4 addresses into text and strictly parses addresses, ports and endpoints. An endpoint
// is split at its colon, then ParseIpv4 and ParsePort judge the halves, both relying on Decimal
// for the digits. Parsed numbers stay in host byte order; only the text output converts to network
// order.
std::string Ipv4Text(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string Ipv4Text(std::uint32_t host_order) {
    in_addr a{};
    a.s_addr = htonl(host_order);
    return Ipv4Text(a);
}

namespace {

// A decimal number of at most `digits` digits, no sign, no blank.
std::optional<unsigned> Decimal(std::string_view text, std::size_t digits) {
    // The length check also keeps the sum from overflowing: callers allow 3 or 5 digits, so at
    // most 99999.
    if (text.empty() || text.size() > digits) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

}  // namespace

// Host names know no case, and the name server would take "LOCALHOST" too.
bool IsLocalhost(std::string_view text) {
    constexpr std::string_view kName = "localhost";
    if (text.size() != kName.size()) return false;
    // Setting bit 0x20 makes an ASCII capital small: 'L' is 0x4C and becomes 0x6C.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != kName[i]) return false;
    return true;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    if (IsLocalhost(text)) return INADDR_LOOPBACK;
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        // Parts 0 to 2 need a dot after them and part 3 must have none, so "1.2.3" and "1.2.3.4.5"
        // both fail here.
        if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view digits = text.substr(0, dot);
        const auto value = Decimal(digits, 3);
        if (!value || *value > 255 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
        address = address << 8 | *value;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return address;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    const auto value = Decimal(text, 5);
    // Five digits reach beyond 16 bits, so the range is checked before the cast could cut 65536
    // down to 0.
    if (!value || *value < 1 || *value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<Ipv4Endpoint> ParseIpv4Endpoint(std::string_view text, std::string& problem) {
    Ipv4Endpoint endpoint;
    std::string_view port = text;
    // Without a colon the whole text is the port and the address keeps its loopback default. With
    // one, the address must be there: ":8080" is refused.
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        const std::string_view address = text.substr(0, colon);
        port = text.substr(colon + 1);
        const auto parsed = ParseIpv4(address);
        if (!parsed) {
            problem = "\"" + ShortForMessage(address) + "\" is no IPv4 address (ADDRESS:PORT, e.g. 0.0.0.0:8080)";
            return std::nullopt;
        }
        endpoint.address = *parsed;
    }
    const auto number = ParsePort(port);
    if (!number) {
        problem = "\"" + ShortForMessage(port) + "\" is no port (1..65535)";
        return std::nullopt;
    }
    endpoint.port = *number;
    return endpoint;
}

}  // namespace lumiroute
