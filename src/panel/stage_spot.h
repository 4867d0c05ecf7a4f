// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How each driven scanner's beam falls on the stage seen from above, read from the
// values its channels hold in the frame: what the stage view draws, so that it shows
// the frame after every mounting and not a second model of the rig.

#include <cstdint>
#include <vector>

#include "panel/live_output.h"
#include "panel/rig.h"

namespace lumiroute {

// The colour wheel's colours 0..7 (of VFarbe1..8) as 0xRRGGBB, as the desk's swatches
// and its stage view show them and the phone's stage is told. The wheel is round: after
// the last colour comes the first again (the half colour 8 lies between light blue and
// white).
inline constexpr std::uint32_t kWheelRgb[8] = {
    0xffffff,  // white (open)
    0xe01818,  // red
    0xffe010,  // yellow
    0x18b030,  // green
    0x1840e0,  // blue
    0xff8000,  // orange
    0xe020c0,  // magenta
    0x60c8ff,  // light blue
};

enum class SpotEffect { kOpen, kFlood, kArt, kDay, kPrism };

struct SpotLook {
    // Across the stage 0..1, as on the pan/tilt pad: pan left to right, tilt top to bottom.
    double x = 0.5, y = 0.5;
    bool visible = true;   // the shutter is not closed
    double strobe_hz = 0;  // flashes a second; 0 while the shutter stands open
    int colour = 0;        // 0..7 on the wheel
    bool half = false;     // split between `colour` and the next
    double scroll_hz = 0;  // colours a second while the colour scroll runs, else 0
    int gobo = 0;          // 0..6 on the wheel, 0 the open gobo
    SpotEffect effect = SpotEffect::kOpen;

    bool operator==(const SpotLook&) const = default;
};

SpotLook SpotLookOf(const ScannerValues& values);

struct StageSpot {
    int slot = 0;
    SpotLook look;

    bool operator==(const StageSpot&) const = default;
};

// Slot 1 and each follower, in slot order, from the buffer at its address; a slot whose
// channels the buffer does not hold is left out.
std::vector<StageSpot> StageSpots(const LiveOutput& output);

// Whether the spot is lit `seconds` into its flashing, and the wheel colour it shows
// then (a scrolling wheel moves on by itself; a still one shows `colour`).
bool SpotLitAt(const SpotLook& look, double seconds);
int SpotColourAt(const SpotLook& look, double seconds);

// Where its beams fall, in stage fractions: one, or the prism's three around it.
struct StagePoint {
    double x = 0, y = 0;
};
std::vector<StagePoint> SpotBeams(const SpotLook& look);
// A beam's radius as a share of the stage's side: the flood opens it wide.
double SpotRadius(const SpotLook& look);

}  // namespace lumiroute
