// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/stage_spot.h"

#include <cmath>

#include "panel/recall_decode.h"
#include "panel/scanner.h"

namespace lumiroute {

namespace {

constexpr int kWheelColours = 8;
// The strobe bar's labels: eight flashes a second at its top, one at its bottom.
constexpr double kFastestStrobe = 8, kSlowestStrobe = 1;
// The colour scroll bar's far end turns the wheel fastest.
constexpr double kSlowestScroll = 0.5, kFastestScroll = 4;
// A flash is short, as a strobe's is.
constexpr double kFlashShare = 0.3;
constexpr double kPrismSpread = 0.08;
constexpr double kBeamRadius = 0.07, kFloodRadius = 0.11;

double Between(double low, double high, double share) { return low + (high - low) * share; }

}  // namespace

SpotLook SpotLookOf(const ScannerValues& v) {
    SpotLook look;
    look.x = v[0] / 255.0;
    look.y = v[1] / 255.0;
    const ColorPick colour = ColorPickOf(v[4]);
    if (colour.scroll) {
        look.scroll_hz = Between(kSlowestScroll, kFastestScroll, (v[4] - kColorScrollMin) / (255.0 - kColorScrollMin));
    } else {
        look.colour = colour.index;
        look.half = colour.half;
    }
    const ShutterPick shutter = ShutterPickOf(v[5]);
    look.visible = shutter != ShutterPick::kClosed;
    if (shutter == ShutterPick::kStrobe)
        look.strobe_hz =
            Between(kFastestStrobe, kSlowestStrobe, double(v[5] - kStrobeMin) / double(kStrobeMax - kStrobeMin));
    look.gobo = GoboIndexOf(v[3]);
    constexpr SpotEffect kByButton[] = {SpotEffect::kOpen, SpotEffect::kFlood, SpotEffect::kArt, SpotEffect::kDay,
                                        SpotEffect::kPrism};
    look.effect = kByButton[EffectIndexOf(v[7])];
    return look;
}

std::vector<StageSpot> StageSpots(const LiveOutput& output) {
    std::vector<int> slots = {1};
    for (const LiveOutput::Follower& f : output.Followers()) slots.push_back(f.slot);
    std::vector<StageSpot> spots;
    for (int slot : slots) {
        const int start = output.StartAdr(slot);
        if (start < 1 || start + kChannelsPerScanner - 1 > kDmxChannels) continue;
        ScannerValues values{};
        for (int k = 0; k < kChannelsPerScanner; ++k) values[k] = output.DmxBuffer()[start + k];
        spots.push_back({slot, SpotLookOf(values)});
    }
    return spots;
}

bool SpotLitAt(const SpotLook& look, double seconds) {
    if (!look.visible) return false;
    if (look.strobe_hz <= 0) return true;
    const double phase = seconds * look.strobe_hz;
    return phase - std::floor(phase) < kFlashShare;
}

int SpotColourAt(const SpotLook& look, double seconds) {
    if (look.scroll_hz <= 0) return look.colour;
    return static_cast<int>(std::floor(seconds * look.scroll_hz)) % kWheelColours;
}

std::vector<StagePoint> SpotBeams(const SpotLook& look) {
    if (look.effect != SpotEffect::kPrism) return {{look.x, look.y}};
    std::vector<StagePoint> beams;
    // Three facets, a third of a turn apart, the first straight up stage.
    for (int k = 0; k < 3; ++k) {
        const double a = -M_PI / 2 + k * 2 * M_PI / 3;
        beams.push_back({look.x + kPrismSpread * std::cos(a), look.y + kPrismSpread * std::sin(a)});
    }
    return beams;
}

double SpotRadius(const SpotLook& look) { return look.effect == SpotEffect::kFlood ? kFloodRadius : kBeamRadius; }

}  // namespace lumiroute
