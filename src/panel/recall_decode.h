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
