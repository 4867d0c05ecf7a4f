#include "remote/osc_settings.h"
#include "base/ipv4.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace lumiroute::remote {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint32_t> ParseAddress(std::string_view text) {
    const std::string s(text);
    in_addr a{};
    if (s.empty() || inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::optional<std::uint16_t> ParsePort(std::string_view text, bool zero_ok = false) {
    unsigned value = 0;
    const auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || at != text.data() + text.size() || value > 65535) return std::nullopt;
    if (value == 0 && !zero_ok) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string FormatAddress(std::uint32_t address) { return Ipv4Text(address); }

std::optional<Cidr> ParseCidr(std::string_view text) {
    text = Trim(text);
    const std::size_t slash = text.find('/');
    const auto address = ParseAddress(text.substr(0, slash));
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

OscSettings ParseOscSettings(std::string_view text, const std::string& name) {
    OscSettings s;
    auto fail = [&s](const std::string& where, const std::string& what) {
        s.problem = where + ": " + what;
        s.enabled = false;
    };
    for (int number = 1; !text.empty() && s.problem.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = Trim(line.substr(0, line.find('#')));
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) continue;  // the output's reader speaks of those
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        const std::string where = name + ":" + std::to_string(number);
        if (key == "osc") {
            const std::size_t colon = value.rfind(':');
            const auto port = ParsePort(colon == std::string_view::npos ? value : value.substr(colon + 1));
            const auto address = colon == std::string_view::npos ? std::optional<std::uint32_t>(INADDR_LOOPBACK)
                                                                 : ParseAddress(value.substr(0, colon));
            if (!port || !address) {
                fail(where, "osc = \"" + std::string(value) + "\": expected ADDRESS:PORT or PORT");
                break;
            }
            s.enabled = true;
            s.address = *address;
            s.port = *port;
        } else if (key == "osc_reply_port") {
            const auto port = ParsePort(value);
            if (!port) {
                fail(where, "osc_reply_port = \"" + std::string(value) + "\": expected a port 1..65535");
                break;
            }
            s.reply_port = port;
        } else if (key == "osc_allow") {
            s.allow.clear();
            std::string_view rest = value;
            while (true) {
                const std::size_t comma = rest.find(',');
                const auto cidr = ParseCidr(rest.substr(0, comma));
                if (!cidr) {
                    fail(where, "osc_allow = \"" + std::string(value) + "\": expected ADDRESS/BITS[,ADDRESS/BITS...]");
                    break;
                }
                s.allow.push_back(*cidr);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
        }
    }
    return s;
}

OscSettings ReadOscSettings(const std::filesystem::path& file) {
    if (file.empty()) return {};
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64L * 1024) return {};
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseOscSettings(text.str(), file.string());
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
