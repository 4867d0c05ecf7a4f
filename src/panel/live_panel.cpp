// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/live_panel.h"

#include <string>

#include "controls/errors.h"
#include "panel/main_window.h"
#include "panel/recall_decode.h"
#include "panel/scanner.h"

namespace lumiroute {

namespace {

// A value becomes a channel byte only after a range test, like every stored value.
std::uint8_t ToByte(long long value) { return static_cast<std::uint8_t>(CheckRange(value, 0, 255)); }

// The marker stays within the pad's first 256 pixels each way.
constexpr int kPadRange = 255;

}  // namespace

LivePanelControls LivePanelControls::Of(MainWindow& w) {
    LivePanelControls c;
    auto button = [&w](const std::string& name) { return &w.Get<SpeedButton>(name); };
    auto bar = [&w](const std::string& name) { return &w.Get<ScrollBar>(name); };
    auto buttons = [&button](auto& out, const auto& names) {
        for (std::size_t k = 0; k < names.size(); ++k) out[k] = button(names[k]);
    };
    buttons(c.VFarbe, live_names::kVFarbe);
    buttons(c.HFarbe, live_names::kHFarbe);
    c.FarbDurchlauf = button("FarbDurchlauf");
    c.BarColorScroll = bar("BarColorScroll");
    c.SpeedButNorm = button(live_names::kSpeedPresets[0]);
    c.SpeedButLow = button(live_names::kSpeedPresets[1]);
    c.SpeedButMed = button(live_names::kSpeedPresets[2]);
    c.SpeedButFast = button(live_names::kSpeedPresets[3]);
    c.VeloBar1 = bar("VeloBar1");
    c.Image1 = &w.Get<ImagePad>("Image1");
    c.Beam1 = &w.Get<Shape>("Beam1");
    buttons(c.Gobo, live_names::kGobo);
    c.RotLinksBut = button(live_names::kRotation[0]);
    c.RotStopBut = button(live_names::kRotation[1]);
    c.RotRechtsBut = button(live_names::kRotation[2]);
    c.RotLinksBar = bar("RotLinksBar");
    c.RotRechtsBar = bar("RotRechtsBar");
    c.ShutOpenBut = button("ShutOpenBut");
    c.ShutCloseBut = button("ShutCloseBut");
    c.ShutFlashBut = button("ShutFlashBut");
    c.StrobeBut = button("StrobeBut");
    c.ShutterBar = bar("ShutterBar");
    buttons(c.Effect, live_names::kEffect);
    c.ResetBut = button("ResetBut");
    c.Label14 = &w.Get<Control>("Label14");
    c.TimerReset = w.FindTimer("TimerReset");
    c.Form1 = &w.Form1;
    return c;
}

void LivePanel::Bind() {
    // A shared handler reads its sender's Tag at the click, not here.
    for (SpeedButton* b : c_.VFarbe) b->OnClick = [this, b] { ColorButtonClick(*b); };
    for (SpeedButton* b : c_.HFarbe) b->OnClick = [this, b] { ColorButtonClick(*b); };
    c_.FarbDurchlauf->OnClick = [this] { RainbowEff(); };
    c_.BarColorScroll->OnChange = [this] { BarColorScrollChange(); };

    c_.SpeedButNorm->OnClick = [this] { SpeedButNormClick(); };
    for (SpeedButton* b : {c_.SpeedButLow, c_.SpeedButMed, c_.SpeedButFast})
        b->OnClick = [this, b] { SpeedPresetClick(*b); };
    c_.VeloBar1->OnChange = [this] { VeloBar1Change(); };

    c_.Image1->OnMouseDown = [this](MouseButton b, int x, int y) { ImagePanTiltMouseDown(b, x, y); };
    c_.Image1->OnMouseMove = [this](int x, int y) { ImagePanTiltMouseMove(x, y); };
    c_.Image1->OnMouseUp = [this](MouseButton b, int x, int y) { ImagePanTiltMouseUp(b, x, y); };

    for (SpeedButton* b : c_.Gobo) b->OnClick = [this, b] { GoboButClick(*b); };

    c_.RotLinksBut->OnClick = [this] { RotLinksButClick(); };
    c_.RotStopBut->OnClick = [this] { RotStopButClick(); };
    c_.RotRechtsBut->OnClick = [this] { RotRechtsButClick(); };
    c_.RotLinksBar->OnChange = [this] { RotLinksBarChange(); };
    c_.RotRechtsBar->OnChange = [this] { RotRechtsBarChange(); };

    for (SpeedButton* b : {c_.ShutOpenBut, c_.ShutCloseBut}) b->OnClick = [this, b] { ShutterButClick(*b); };
    c_.ShutFlashBut->OnClick = [this] { ShutFlashButClick(); };
    c_.StrobeBut->OnClick = [this] { StrobeButClick(); };
    c_.ShutterBar->OnChange = [this] { ShutterBarChange(); };

    for (SpeedButton* b : c_.Effect) b->OnClick = [this, b] { EffectButClick(*b); };

    c_.ResetBut->OnClick = [this] { ResetButClick(); };
    c_.TimerReset->OnTimer = [this] { TimerResetTimer(); };
}

// ---- colour ----

void LivePanel::ColorButtonClick(const SpeedButton& sender) {
    mode_flags_.Clear(mfColorScroll);
    output_.LiveValues.Color = ToByte(sender.Tag());
    output_.ApplyColor();
}

void LivePanel::RainbowEff() {
    mode_flags_.Set(mfColorScroll);
    output_.LiveValues.Color = ToByte(c_.BarColorScroll->Position());
    output_.ApplyColor();
}

void LivePanel::BarColorScrollChange() {
    // The hint follows the bar in both modes, so a parked bar still shows what it
    // would send.
    if (mode_flags_.Has(mfColorScroll)) {
        output_.LiveValues.Color = ToByte(c_.BarColorScroll->Position());
        c_.BarColorScroll->SetHint(std::to_string(output_.LiveValues.Color));
        output_.ApplyColor();
    } else {
        c_.BarColorScroll->SetHint(std::to_string(c_.BarColorScroll->Position()));
    }
}

// ---- movement speed ----

void LivePanel::SpeedButNormClick() {
    mode_flags_.Clear(mfSpeedPreset);
    output_.LiveValues.Speed = ToByte(c_.VeloBar1->Position());
    output_.ApplySpeed();
}

void LivePanel::SpeedPresetClick(const SpeedButton& sender) {
    mode_flags_.Set(mfSpeedPreset);
    output_.LiveValues.Speed = ToByte(sender.Tag());
    output_.ApplySpeed();
}

void LivePanel::VeloBar1Change() {
    if (mode_flags_.Has(mfSpeedPreset)) return;
    output_.LiveValues.Speed = ToByte(c_.VeloBar1->Position());
    output_.ApplySpeed();
}

// ---- pan/tilt pad ----

// Any button starts a drag: only the left one makes the pad keep the mouse, so after a
// right or middle drag released elsewhere the pad goes on steering until a release on it.
void LivePanel::ImagePanTiltMouseDown(MouseButton, int, int) { pad_dragging_ = true; }

void LivePanel::ImagePanTiltMouseUp(MouseButton, int, int) { pad_dragging_ = false; }

void LivePanel::ImagePanTiltMouseMove(int x, int y) {
    if (!pad_dragging_) return;
    Shape& beam = *c_.Beam1;

    // Signed: a pointer held beyond the left or top edge gives 0.
    int left = x + kPadLeft;
    if (left < kPadLeft)
        left = kPadLeft;
    else if (left > kPadLeft + kPadRange)
        left = kPadLeft + kPadRange;
    beam.SetPosition(left, beam.Top());
    output_.LiveValues.Pan = ToByte(beam.Left() - kPadLeft);
    output_.ApplyPan();

    int top = y + kPadTop;
    if (top < kPadTop)
        top = kPadTop;
    else if (top > kPadTop + kPadRange)
        top = kPadTop + kPadRange;
    beam.SetPosition(beam.Left(), top);
    output_.LiveValues.Tilt = ToByte(beam.Top() - kPadTop);
    output_.ApplyTilt();
}

// ---- gobo wheel ----

void LivePanel::GoboButClick(const SpeedButton& sender) {
    output_.LiveValues.Gobo = ToByte(sender.Tag());
    output_.ApplyGobo();
}

// ---- gobo rotation ----

void LivePanel::RotLinksButClick() {
    mode_flags_.Clear(mfRotRight);
    mode_flags_.Set(mfRotLeft);
    output_.LiveValues.Rotation = ToByte(c_.RotLinksBar->Position());
    output_.ApplyRotation();
}

void LivePanel::RotStopButClick() {
    mode_flags_.Set(mfRotLeft | mfRotRight);
    output_.LiveValues.Rotation = ToByte(c_.RotStopBut->Tag());
    output_.ApplyRotation();
}

void LivePanel::RotRechtsButClick() {
    mode_flags_.Clear(mfRotLeft);
    mode_flags_.Set(mfRotRight);
    output_.LiveValues.Rotation = ToByte(kRotRechtsMirror - c_.RotRechtsBar->Position());
    output_.ApplyRotation();
}

void LivePanel::RotLinksBarChange() {
    if (!mode_flags_.RotationIs(mfRotLeft)) return;
    output_.LiveValues.Rotation = ToByte(c_.RotLinksBar->Position());
    output_.ApplyRotation();
}

void LivePanel::RotRechtsBarChange() {
    if (!mode_flags_.RotationIs(mfRotRight)) return;
    output_.LiveValues.Rotation = ToByte(kRotRechtsMirror - c_.RotRechtsBar->Position());
    output_.ApplyRotation();
}

// ---- shutter and strobe ----

void LivePanel::ShutterButClick(const SpeedButton& sender) {
    mode_flags_.Clear(mfStrobe);
    output_.LiveValues.Shutter = ToByte(sender.Tag());
    output_.ApplyShutter();
}

void LivePanel::ShutFlashButClick() {
    mode_flags_.Clear(mfStrobe);
    output_.LiveValues.Shutter = ToByte(c_.ShutFlashBut->Tag());
    // After the flash the group shows the shutter closed; pressing from code runs no
    // click, so the flash value stays on the channel.
    c_.ShutCloseBut->SetDown(true);
    output_.ApplyShutter();
}

void LivePanel::StrobeButClick() {
    mode_flags_.Set(mfStrobe);
    output_.LiveValues.Shutter = ToByte(c_.ShutterBar->Position());
    output_.ApplyShutter();
}

void LivePanel::ShutterBarChange() {
    if (!mode_flags_.Has(mfStrobe)) return;
    output_.LiveValues.Shutter = ToByte(c_.ShutterBar->Position());
    output_.ApplyShutter();
}

// ---- effect wheel ----

void LivePanel::EffectButClick(const SpeedButton& sender) {
    output_.LiveValues.Effect = ToByte(sender.Tag());
    output_.ApplyEffect();
}

// ---- scanner reset ----

void LivePanel::ResetButClick() {
    // Straight to the interface, unchecked: the reset value must reach the scanner even
    // where the colour channel lies beyond the buffer (the interface ignores channels
    // it does not have). Buffer and live colour stay, so the tick can restore them.
    output_.SendUnbuffered(static_cast<int>(output_.StartAdr(1)) + 4, c_.ResetBut->Tag());
    // Every scanner that follows is reset with it; the tick's frame restores them all.
    for (const LiveOutput::Follower& f : output_.Followers())
        output_.SendUnbuffered(static_cast<int>(output_.StartAdr(f.slot)) + 4, c_.ResetBut->Tag());
    c_.Label14->SetCaption(std::to_string(c_.ResetBut->Tag()));
    c_.TimerReset->SetEnabled(true);
    c_.Form1->SetEnabled(false);
}

void LivePanel::TimerResetTimer() {
    // The reset ends at the first tick whatever happens: a colour channel that cannot
    // be addressed must not leave the timer running and the window locked.
    auto end_reset = [this] {
        c_.TimerReset->SetEnabled(false);
        c_.Form1->SetEnabled(true);
    };
    try {
        output_.ApplyColor();
    } catch (...) {
        end_reset();
        throw;
    }
    end_reset();
}

// ---- a stored step coming back ----

void LivePanel::RecallChannel(int k, std::uint8_t value) {
    lumiroute::RecallChannel({c_, output_, mode_flags_}, k, value);
}

}  // namespace lumiroute
