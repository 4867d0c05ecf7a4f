// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/recall_decode.h"

#include <algorithm>

#include "controls/errors.h"
#include "panel/scanner.h"

namespace lumiroute {

namespace {

// Top of the speed bar VeloBar1; above it the accelerated presets, each from the
// midpoint below its Tag (236, 244, 251) to the midpoint above.
constexpr int kSpeedBarMax = 232;
constexpr int kSpeedLowMax = 240;
constexpr int kSpeedMedMax = 247;

// Seven gobos of 32 values each, each holding its button's Tag; the last takes the rest.
constexpr int kGoboWidth = 32;
constexpr int kLastGobo = 6;

// Below the colour scroll bar's bottom: eight colours of 16 values each, the lower half
// the full colour (VFarbe), the upper half the colour split with the next (HFarbe).
constexpr int kColorWidth = 16;
constexpr int kHalfColor = 8;

// Below the strobe bar's range the shutter is closed, above it open.

// The left rotation bar's top and the right one's bottom; between them the stop.
constexpr int kRotLinksMax = 118;
constexpr int kRotRechtsMin = 130;

// Five effects of 51 values each, in the wheel's order: flood below the open effect.
constexpr int kEffectWidth = 51;
constexpr int kLastEffect = 4;

}  // namespace

ColorPick ColorPickOf(std::uint8_t v) {
    if (v >= kColorScrollMin) return {.scroll = true, .index = 0, .half = false};
    return {.scroll = false, .index = v / kColorWidth, .half = v % kColorWidth >= kHalfColor};
}

int GoboIndexOf(std::uint8_t v) { return std::min(v / kGoboWidth, kLastGobo); }

ShutterPick ShutterPickOf(std::uint8_t v) {
    if (v < kStrobeMin) return ShutterPick::kClosed;
    return v <= kStrobeMax ? ShutterPick::kStrobe : ShutterPick::kOpen;
}

int EffectIndexOf(std::uint8_t v) {
    // The wheel's ranges run flood, open, art, day, prism; its buttons open first.
    constexpr int kByRange[] = {1, 0, 2, 3, 4};
    return kByRange[std::min(v / kEffectWidth, kLastEffect)];
}

void RecallPan(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Pan = v;
    t.c.Beam1->SetPosition(v + kPadLeft, t.c.Beam1->Top());
    t.output.ApplyPan();
}

void RecallTilt(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Tilt = v;
    t.c.Beam1->SetPosition(t.c.Beam1->Left(), v + kPadTop);
    t.output.ApplyTilt();
}

void RecallSpeed(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Speed = v;
    if (v <= kSpeedBarMax) {
        t.c.SpeedButNorm->SetDown(true);
        t.c.VeloBar1->SetPosition(v);
        t.mode_flags.Clear(mfSpeedPreset);
    } else {
        (v <= kSpeedLowMax ? t.c.SpeedButLow : v <= kSpeedMedMax ? t.c.SpeedButMed : t.c.SpeedButFast)->SetDown(true);
        t.mode_flags.Set(mfSpeedPreset);
    }
    t.output.ApplySpeed();
}

void RecallGobo(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Gobo = v;
    t.c.Gobo[GoboIndexOf(v)]->SetDown(true);
    t.output.ApplyGobo();
}

void RecallColor(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Color = v;
    if (const ColorPick pick = ColorPickOf(v); !pick.scroll) {
        (pick.half ? t.c.HFarbe : t.c.VFarbe)[pick.index]->SetDown(true);
        t.mode_flags.Clear(mfColorScroll);
    } else {
        t.c.FarbDurchlauf->SetDown(true);
        t.c.BarColorScroll->SetPosition(v);
        t.mode_flags.Set(mfColorScroll);
    }
    t.output.ApplyColor();
}

void RecallShutter(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Shutter = v;
    const ShutterPick pick = ShutterPickOf(v);
    if (pick == ShutterPick::kClosed) {
        t.c.ShutCloseBut->SetDown(true);
        t.mode_flags.Clear(mfStrobe);
    } else if (pick == ShutterPick::kStrobe) {
        t.mode_flags.Set(mfStrobe);
        t.c.StrobeBut->SetDown(true);
        t.c.ShutterBar->SetPosition(v);
    } else {
        t.c.ShutOpenBut->SetDown(true);
        t.mode_flags.Clear(mfStrobe);
    }
}

void RecallRotation(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Rotation = v;
    if (v <= kRotLinksMax) {
        t.c.RotLinksBut->SetDown(true);
        t.mode_flags.Clear(mfRotRight);
        t.mode_flags.Set(mfRotLeft);
        t.c.RotLinksBar->SetPosition(v);
    } else if (v < kRotRechtsMin) {
        t.mode_flags.Set(mfRotLeft | mfRotRight);
        t.c.RotStopBut->SetDown(true);
    } else {
        t.c.RotRechtsBut->SetDown(true);
        t.mode_flags.Clear(mfRotLeft);
        t.mode_flags.Set(mfRotRight);
        t.c.RotRechtsBar->SetPosition(kRotRechtsMirror - v);
    }
    t.output.ApplyRotation();
}

void RecallEffect(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Effect = v;
    t.c.Effect[EffectIndexOf(v)]->SetDown(true);
    t.output.ApplyEffect();
}

void RecallChannel(const RecallTarget& t, int k, std::uint8_t v) {
    using Recall = void (*)(const RecallTarget&, std::uint8_t);
    constexpr Recall by_channel[kChannelsPerScanner] = {RecallPan,   RecallTilt,    RecallSpeed,    RecallGobo,
                                                        RecallColor, RecallShutter, RecallRotation, RecallEffect};
    if (k < 0 || k >= kChannelsPerScanner) throw RangeError();
    by_channel[k](t, v);
}

}  // namespace lumiroute
