// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/osc_settings.h"

#include <arpa/inet.h>

#include <charconv>

#include "base/ipv4.h"
#include "base/message_text.h"

namespace lumiroute::remote {

std::string FormatAddress(std::uint32_t address) { return Ipv4Text(address); }

std::optional<Cidr> ParseCidr(std::string_view text) {
    text = TrimSetting(text);
    if (IsLocalhost(text)) return Cidr{INADDR_LOOPBACK & 0xFF000000U, 8};
    const std::size_t slash = text.find('/');
    const auto address = ParseIpv4(text.substr(0, slash));
    if (!address) return std::nullopt;
    int prefix = 32;
    if (slash != std::string_view::npos) {
        const std::string_view bits = text.substr(slash + 1);
        const auto [at, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
        if (bits.empty() || ec != std::errc() || at != bits.data() + bits.size() || prefix < 0 || prefix > 32)
            return std::nullopt;
    }
    return Cidr{*address, prefix};
}

namespace {

OscSettings ParseOscSettings(const std::vector<SettingEntry>& lines) {
    OscSettings s;
    // One wrong line leaves the remote off: listening half as asked could open it wider.
    auto fail = [](const SettingEntry& line, const std::string& what) {
        OscSettings off;
        off.problem = line.origin + ": " + line.key + " = \"" + ShortForMessage(line.value) + "\": " + what;
        return off;
    };
    for (const SettingEntry& line : lines) {
        if (line.key == "osc") {
            std::string problem;
            const auto endpoint = ParseIpv4Endpoint(line.value, problem);
            if (!endpoint) return fail(line, "expected ADDRESS:PORT or PORT");
            s.enabled = true;
            s.address = endpoint->address;
            s.port = endpoint->port;
        } else if (line.key == "osc_reply_port") {
            const auto port = ParsePort(line.value);
            if (!port) return fail(line, "expected a port 1..65535");
            s.reply_port = port;
        } else if (line.key == "osc_allow") {
            s.allow.clear();
            std::string_view rest = line.value;
            while (true) {
                const std::size_t comma = rest.find(',');
                const auto cidr = ParseCidr(rest.substr(0, comma));
                if (!cidr) return fail(line, "expected ADDRESS/BITS[,ADDRESS/BITS...]");
                s.allow.push_back(*cidr);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
        }
    }
    return s;
}

}  // namespace

OscSettings ReadOscSettings(Settings& settings) {
    return ParseOscSettings(settings.Declare({"osc", "osc_reply_port", "osc_allow"}));
}

std::vector<Cidr> DefaultAllow(std::uint32_t address, const std::vector<Ipv4Interface>& interfaces) {
    std::vector<Cidr> allow{{0x7F000000U, 8}};
    if ((address >> 24) == 127) return allow;
    for (const Ipv4Interface& i : interfaces) {
        const std::uint32_t own = ntohl(i.address.s_addr);
        if (address != INADDR_ANY && own != address) continue;
        const std::uint32_t mask = ntohl(i.netmask.s_addr);
        int prefix = 0;
        while (prefix < 32 && (mask & (0x80000000U >> prefix)) != 0) ++prefix;
        allow.push_back({own & mask, prefix});
    }
    return allow;
}

}  // namespace lumiroute::remote
