// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace lumiroute {

// Bits of ModeFlags: which scroll bar is the live source of its channel.
inline constexpr std::uint8_t mfColorScroll = 1;
inline constexpr std::uint8_t mfSpeedPreset = 2;
inline constexpr std::uint8_t mfRotLeft = 4;
inline constexpr std::uint8_t mfRotRight = 8;
inline constexpr std::uint8_t mfStrobe = 16;

// The mode bits that the live handlers, the blackout and step recall share.
class ModeFlagSet {
public:
    std::uint8_t Bits() const { return bits_; }
    bool Has(std::uint8_t bit) const { return (bits_ & bit) != 0; }
    void Set(std::uint8_t bits) { bits_ |= bits; }
    void Clear(std::uint8_t bits) { bits_ &= static_cast<std::uint8_t>(~bits); }
    // The whole byte at once, as a stored step carries it.
    void Assign(std::uint8_t bits) { bits_ = bits; }

    // The gobo-rotation state is both rotation bits read together: neither means none
    // chosen, one a direction, both the stop.
    bool RotationIs(std::uint8_t state) const { return (bits_ & (mfRotLeft | mfRotRight)) == state; }

private:
    std::uint8_t bits_ = 0;
};

}  // namespace lumiroute
