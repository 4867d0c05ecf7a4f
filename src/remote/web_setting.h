// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web remote's two lines of lumiroute.conf: where it listens (`web = ADDRESS:PORT`,
// a port alone meaning 127.0.0.1) and the pairing code it asks beyond loopback
// (`web_code = DIGITS`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/settings.h"

namespace lumiroute::web {

struct ListenAddress {
    std::string address;  // an IPv4 address in dotted form; 0.0.0.0 is every interface
    std::uint16_t port = 0;
    bool operator==(const ListenAddress&) const = default;
};

// The value of `web =`, or nullopt with `problem` set to a one-line reason.
std::optional<ListenAddress> ParseListenAddress(std::string_view value, std::string& problem);

// A pairing code set by hand is at least kMinCodeDigits digits and nothing else; a
// random one has kRandomCodeDigits, which a stranger guessing at the lock-out's pace
// does not find within a show.
inline constexpr std::size_t kMinCodeDigits = 6;
inline constexpr std::size_t kMaxCodeDigits = 32;
inline constexpr std::size_t kRandomCodeDigits = 8;
bool IsPairingCode(std::string_view text);

// A fresh code of kRandomCodeDigits digits from `random_bits` (each call gives 32 random
// bits), evenly spread over every code.
template <class Random>
std::string MakePairingCode(Random& random_bits) {
    constexpr std::uint32_t kCodes = 100000000;  // 10^kRandomCodeDigits
    // Draws above the last whole multiple of kCodes are drawn again, so no code is likelier.
    constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % kCodes;
    std::uint32_t n = 0;
    do n = static_cast<std::uint32_t>(random_bits());
    while (n >= kLimit);
    std::string code = std::to_string(n % kCodes);
    return std::string(kRandomCodeDigits - code.size(), '0') + code;
}

// What lumiroute.conf says about the web remote; both empty when it is off.
struct WebSetting {
    std::optional<ListenAddress> listen;
    std::string code;     // empty: a random one at start-up
    std::string problem;  // lines that could not be used, one reason per line
};

// Declares `web` and `web_code` in `settings` and reads their lines (the last of each
// counts). A file that cannot be used: off.
WebSetting ReadWebSetting(Settings& settings);

}  // namespace lumiroute::web
