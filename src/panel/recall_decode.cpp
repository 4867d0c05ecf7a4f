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
constexpr int kColorScrollMin = 128;
constexpr int kColorWidth = 16;
constexpr int kHalfColor = 8;

// The strobe bar's range; below it the shutter is closed, above it open.
constexpr int kStrobeMin = 10;
constexpr int kStrobeMax = 239;

// The left rotation bar's top and the right one's bottom; between them the stop.
constexpr int kRotLinksMax = 118;
constexpr int kRotRechtsMin = 130;

// Five effects of 51 values each, in the wheel's order: flood below the open effect.
constexpr int kEffectWidth = 51;
constexpr int kLastEffect = 4;

}  // namespace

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
    t.c.Gobo[std::min(v / kGoboWidth, kLastGobo)]->SetDown(true);
    t.output.ApplyGobo();
}

void RecallColor(const RecallTarget& t, std::uint8_t v) {
    t.output.LiveValues.Color = v;
    if (v < kColorScrollMin) {
        (v % kColorWidth < kHalfColor ? t.c.VFarbe : t.c.HFarbe)[v / kColorWidth]->SetDown(true);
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
    if (v < kStrobeMin) {
        t.c.ShutCloseBut->SetDown(true);
        t.mode_flags.Clear(mfStrobe);
    } else if (v <= kStrobeMax) {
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
    SpeedButton* by_range[] = {t.c.Effect[1], t.c.Effect[0], t.c.Effect[2], t.c.Effect[3], t.c.Effect[4]};
    by_range[std::min(v / kEffectWidth, kLastEffect)]->SetDown(true);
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
