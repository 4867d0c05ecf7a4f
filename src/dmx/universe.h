// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace lumiroute {

// One DMX-512 universe as the network protocols carry it: always all 512 slots, even
// though the program drives only the first 480, so every packet has the same size.
inline constexpr int kUniverseSlots = 512;
using Universe = std::array<std::uint8_t, kUniverseSlots>;

}  // namespace lumiroute
