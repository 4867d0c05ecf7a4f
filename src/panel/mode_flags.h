#pragma once

#include <cstdint>

namespace lumiroute {

// Bits of ModeFlags: which scroll bar is the live source of its channel.
inline constexpr std::uint8_t mfColorScroll = 1;
inline constexpr std::uint8_t mfSpeedPreset = 2;
inline constexpr std::uint8_t mfRotLeft = 4;
inline constexpr std::uint8_t mfRotRight = 8;
inline constexpr std::uint8_t mfStrobe = 16;

}  // namespace lumiroute
