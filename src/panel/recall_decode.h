// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stored step's value on one channel back into the live panel: its LiveValues field,
// the control state that sends that value (the pressed button of its group, a bar's
// position, the pad's marker, the mode flags), then its Apply operation. The shutter is
// shown but not applied, which is the caller's choice.
//
// Bars moved here run their change handlers nested, so the order of flag and position in
// each function decides which of those handlers send too; it is part of what goes out.
//
// The ranges follow the controls of the layout: a value within a bar's range goes to
// that bar, and each button of a wheel takes the values around its Tag.

#include <cstdint>

#include "panel/live_output.h"
#include "panel/live_panel.h"
#include "panel/mode_flags.h"

namespace lumiroute {

// Which control of its group a stored value belongs to, by the same ranges a recall
// decodes it with; for whoever shows a value as the window would (the stage view).
inline constexpr int kColorScrollMin = 128;  // BarColorScroll's range, up to 255
inline constexpr int kStrobeMin = 10;        // ShutterBar's range, from 8 flashes a second
inline constexpr int kStrobeMax = 239;       // down to one

struct ColorPick {
    bool scroll = false;  // the colour scroll runs; index and half mean nothing then
    int index = 0;        // 0..7: VFarbe1..8, or HFarbe1..8 when half
    bool half = false;
};
ColorPick ColorPickOf(std::uint8_t v);
int GoboIndexOf(std::uint8_t v);  // 0..6: Gobo1But..Gobo7But
enum class ShutterPick { kClosed, kStrobe, kOpen };
ShutterPick ShutterPickOf(std::uint8_t v);
int EffectIndexOf(std::uint8_t v);  // 0..4: EffOpen, EffFloodBut, EffArtBut, EffDayBut, EffPrismBut

// What a recall sets.
struct RecallTarget {
    const LivePanelControls& c;
    LiveOutput& output;
    ModeFlagSet& mode_flags;
};

void RecallPan(const RecallTarget& t, std::uint8_t v);
void RecallTilt(const RecallTarget& t, std::uint8_t v);
void RecallSpeed(const RecallTarget& t, std::uint8_t v);
void RecallGobo(const RecallTarget& t, std::uint8_t v);
void RecallColor(const RecallTarget& t, std::uint8_t v);
void RecallShutter(const RecallTarget& t, std::uint8_t v);
void RecallRotation(const RecallTarget& t, std::uint8_t v);
void RecallEffect(const RecallTarget& t, std::uint8_t v);

// Channel k (0..7, in LiveValues order) by the function above; a range error for any
// other k.
void RecallChannel(const RecallTarget& t, int k, std::uint8_t v);

}  // namespace lumiroute
