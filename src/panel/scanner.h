// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Facts about the driven scanner and its pan/tilt pad that several parts of the window
// share.

namespace lumiroute {

// Pan, tilt, speed, gobo, colour, shutter, rotation, effect.
inline constexpr int kChannelsPerScanner = 8;
// Scanner slots with an address in the window; only slot 1 is driven.
inline constexpr int kSlots = 8;

// The pad's top-left corner in its group box. The marker's top-left corner carries pan
// and tilt, so pan = Beam1.Left - kPadLeft and tilt = Beam1.Top - kPadTop.
inline constexpr int kPadLeft = 20;
inline constexpr int kPadTop = 45;

}  // namespace lumiroute
