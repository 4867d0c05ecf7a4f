#include "panel/live_panel.h"

#include <string>

#include "controls/errors.h"
#include "panel/mode_flags.h"

namespace lumiroute {

namespace {

// A value becomes a channel byte only after a range test, like every stored value.
std::uint8_t ToByte(long long value) { return static_cast<std::uint8_t>(CheckRange(value, 0, 255)); }

void SetFlags(std::uint8_t& flags, std::uint8_t bits) { flags |= bits; }
void ClearFlags(std::uint8_t& flags, std::uint8_t bits) { flags &= static_cast<std::uint8_t>(~bits); }

// The rotation bars read both bits together: none and stop (neither or both) park both.
bool RotationStateIs(std::uint8_t flags, std::uint8_t state) {
    return (flags & (mfRotLeft | mfRotRight)) == state;
}

// The right bar runs from 130 (bottom, "min") to 255 (top, "max") in the opposite
// direction to its positions.
constexpr int kRotRechtsMirror = 385;

// The pad lies at 20, 45 in its group box; the marker's top-left corner carries pan and
// tilt, so it stays within the pad's first 256 pixels each way.
constexpr int kPadLeft = 20, kPadTop = 45, kPadRange = 255;

}  // namespace

LivePanel::LivePanel(MainWindow& window, LiveOutput& output, std::uint8_t& mode_flags, bool& pad_dragging,
                     DmxInterface& dmx)
    : window_(window),
      output_(output),
      mode_flags_(mode_flags),
      pad_dragging_(pad_dragging),
      dmx_(dmx),
      farb_durchlauf_(window.Get<SpeedButton>("FarbDurchlauf")),
      speed_but_norm_(window.Get<SpeedButton>("SpeedButNorm")),
      speed_but_low_(window.Get<SpeedButton>("SpeedButLow")),
      speed_but_med_(window.Get<SpeedButton>("SpeedButMed")),
      speed_but_fast_(window.Get<SpeedButton>("SpeedButFast")),
      rot_links_but_(window.Get<SpeedButton>("RotLinksBut")),
      rot_rechts_but_(window.Get<SpeedButton>("RotRechtsBut")),
      shut_flash_but_(window.Get<SpeedButton>("ShutFlashBut")),
      reset_but_(window.Get<SpeedButton>("ResetBut")),
      bar_color_scroll_(window.Get<ScrollBar>("BarColorScroll")),
      rot_links_bar_(window.Get<ScrollBar>("RotLinksBar")),
      rot_rechts_bar_(window.Get<ScrollBar>("RotRechtsBar")),
      shutter_bar_(window.Get<ScrollBar>("ShutterBar")) {
    for (int k = 1; k <= 8; ++k) {
        vfarbe_[k - 1] = &window.Get<SpeedButton>("VFarbe" + std::to_string(k));
        hfarbe_[k - 1] = &window.Get<SpeedButton>("HFarbe" + std::to_string(k));
    }
    for (int k = 1; k <= 7; ++k) gobo_[k - 1] = &window.Get<SpeedButton>("Gobo" + std::to_string(k) + "But");
    const char* effects[] = {"EffOpen", "EffFloodBut", "EffArtBut", "EffDayBut", "EffPrismBut"};
    for (int k = 0; k < 5; ++k) effect_[k] = &window.Get<SpeedButton>(effects[k]);
}

void LivePanel::Bind() {
    for (int k = 0; k < 8; ++k) {
        // The Tag is read at the click, not here.
        vfarbe_[k]->OnClick = [this, b = vfarbe_[k]] { ColorButtonClick(*b); };
        hfarbe_[k]->OnClick = [this, b = hfarbe_[k]] { ColorButtonClick(*b); };
    }
    farb_durchlauf_.OnClick = [this] { RainbowEff(); };
    bar_color_scroll_.OnChange = [this] { BarColorScrollChange(); };

    speed_but_norm_.OnClick = [this] { SpeedButNormClick(); };
    speed_but_low_.OnClick = [this] { SpeedButLowClick(); };
    speed_but_med_.OnClick = [this] { SpeedButMedClick(); };
    speed_but_fast_.OnClick = [this] { SpeedButFastDblClick(); };
    window_.VeloBar1.OnChange = [this] { VeloBar1Change(); };

    window_.Image1.OnMouseDown = [this](MouseButton b, int x, int y) { ImagePanTiltMouseDown(b, x, y); };
    window_.Image1.OnMouseMove = [this](int x, int y) { ImagePanTiltMouseMove(x, y); };
    window_.Image1.OnMouseUp = [this](MouseButton b, int x, int y) { ImagePanTiltMouseUp(b, x, y); };

    for (SpeedButton* b : gobo_) b->OnClick = [this, b] { GoboButClick(*b); };

    rot_links_but_.OnClick = [this] { RotLinksButClick(); };
    window_.RotStopBut.OnClick = [this] { RotStopButClick(); };
    rot_rechts_but_.OnClick = [this] { RotRechtsButClick(); };
    rot_links_bar_.OnChange = [this] { RotLinksBarChange(); };
    rot_rechts_bar_.OnChange = [this] { RotRechtsBarChange(); };

    window_.ShutOpenBut.OnClick = [this] { ShutOpenButClick(); };
    window_.ShutCloseBut.OnClick = [this] { ShutCloseButClick(); };
    shut_flash_but_.OnClick = [this] { ShutFlashButClick(); };
    window_.StrobeBut.OnClick = [this] { StrobeButClick(); };
    shutter_bar_.OnChange = [this] { ShutterBarChange(); };

    for (SpeedButton* b : effect_) b->OnClick = [this, b] { EffectButClick(*b); };

    reset_but_.OnClick = [this] { ResetButClick(); };
    window_.TimerReset.OnTimer = [this] { TimerResetTimer(); };
}

// ---- colour ----

void LivePanel::ColorButtonClick(const SpeedButton& sender) {
    ClearFlags(mode_flags_, mfColorScroll);
    output_.LiveValues.Color = ToByte(sender.Tag);
    output_.ApplyColor();
}

void LivePanel::RainbowEff() {
    SetFlags(mode_flags_, mfColorScroll);
    output_.LiveValues.Color = ToByte(bar_color_scroll_.Position());
    output_.ApplyColor();
}

void LivePanel::BarColorScrollChange() {
    // The hint follows the bar in both modes, so a parked bar still shows what it
    // would send.
    if (mode_flags_ & mfColorScroll) {
        output_.LiveValues.Color = ToByte(bar_color_scroll_.Position());
        bar_color_scroll_.SetHint(std::to_string(output_.LiveValues.Color));
        output_.ApplyColor();
    } else {
        bar_color_scroll_.SetHint(std::to_string(bar_color_scroll_.Position()));
    }
}

// ---- movement speed ----

void LivePanel::SpeedButNormClick() {
    ClearFlags(mode_flags_, mfSpeedPreset);
    output_.LiveValues.Speed = ToByte(window_.VeloBar1.Position());
    output_.ApplySpeed();
}

void LivePanel::SpeedPresetClick(const SpeedButton& sender) {
    SetFlags(mode_flags_, mfSpeedPreset);
    output_.LiveValues.Speed = ToByte(sender.Tag);
    output_.ApplySpeed();
}

void LivePanel::VeloBar1Change() {
    if (mode_flags_ & mfSpeedPreset) return;
    output_.LiveValues.Speed = ToByte(window_.VeloBar1.Position());
    output_.ApplySpeed();
}

// ---- pan/tilt pad ----

// Any button starts a drag: only the left one makes the pad keep the mouse, so after a
// right or middle drag released elsewhere the pad goes on steering until a release on it.
void LivePanel::ImagePanTiltMouseDown(MouseButton, int, int) { pad_dragging_ = true; }

void LivePanel::ImagePanTiltMouseUp(MouseButton, int, int) { pad_dragging_ = false; }

void LivePanel::ImagePanTiltMouseMove(int x, int y) {
    if (!pad_dragging_) return;
    Shape& beam = window_.Beam1;

    // Signed: a pointer held beyond the left or top edge gives 0.
    int left = x + kPadLeft;
    if (left < kPadLeft) left = kPadLeft;
    else if (left > kPadLeft + kPadRange) left = kPadLeft + kPadRange;
    beam.SetPosition(left, beam.Top);
    output_.LiveValues.Pan = ToByte(beam.Left - kPadLeft);
    output_.ApplyPan();

    int top = y + kPadTop;
    if (top < kPadTop) top = kPadTop;
    else if (top > kPadTop + kPadRange) top = kPadTop + kPadRange;
    beam.SetPosition(beam.Left, top);
    output_.LiveValues.Tilt = ToByte(beam.Top - kPadTop);
    output_.ApplyTilt();
}

// ---- gobo wheel ----

void LivePanel::GoboButClick(const SpeedButton& sender) {
    output_.LiveValues.Gobo = ToByte(sender.Tag);
    output_.ApplyGobo();
}

// ---- gobo rotation ----

void LivePanel::RotLinksButClick() {
    ClearFlags(mode_flags_, mfRotRight);
    SetFlags(mode_flags_, mfRotLeft);
    output_.LiveValues.Rotation = ToByte(rot_links_bar_.Position());
    output_.ApplyRotation();
}

void LivePanel::RotStopButClick() {
    SetFlags(mode_flags_, mfRotLeft | mfRotRight);
    output_.LiveValues.Rotation = ToByte(window_.RotStopBut.Tag);
    output_.ApplyRotation();
}

void LivePanel::RotRechtsButClick() {
    ClearFlags(mode_flags_, mfRotLeft);
    SetFlags(mode_flags_, mfRotRight);
    output_.LiveValues.Rotation = ToByte(kRotRechtsMirror - rot_rechts_bar_.Position());
    output_.ApplyRotation();
}

void LivePanel::RotLinksBarChange() {
    if (!RotationStateIs(mode_flags_, mfRotLeft)) return;
    output_.LiveValues.Rotation = ToByte(rot_links_bar_.Position());
    output_.ApplyRotation();
}

void LivePanel::RotRechtsBarChange() {
    if (!RotationStateIs(mode_flags_, mfRotRight)) return;
    output_.LiveValues.Rotation = ToByte(kRotRechtsMirror - rot_rechts_bar_.Position());
    output_.ApplyRotation();
}

// ---- shutter and strobe ----

void LivePanel::ShutterButClick(const SpeedButton& sender) {
    ClearFlags(mode_flags_, mfStrobe);
    output_.LiveValues.Shutter = ToByte(sender.Tag);
    output_.ApplyShutter();
}

void LivePanel::ShutFlashButClick() {
    ClearFlags(mode_flags_, mfStrobe);
    output_.LiveValues.Shutter = ToByte(shut_flash_but_.Tag);
    // After the flash the group shows the shutter closed; pressing from code runs no
    // click, so the flash value stays on the channel.
    window_.ShutCloseBut.SetDown(true);
    output_.ApplyShutter();
}

void LivePanel::StrobeButClick() {
    SetFlags(mode_flags_, mfStrobe);
    output_.LiveValues.Shutter = ToByte(shutter_bar_.Position());
    output_.ApplyShutter();
}

void LivePanel::ShutterBarChange() {
    if (!(mode_flags_ & mfStrobe)) return;
    output_.LiveValues.Shutter = ToByte(shutter_bar_.Position());
    output_.ApplyShutter();
}

// ---- effect wheel ----

void LivePanel::EffectButClick(const SpeedButton& sender) {
    output_.LiveValues.Effect = ToByte(sender.Tag);
    output_.ApplyEffect();
}

// ---- scanner reset ----

void LivePanel::ResetButClick() {
    // Straight to the interface, unchecked: the reset value must reach the scanner even
    // where the colour channel lies beyond the buffer (the interface ignores channels
    // it does not have). Buffer and live colour stay, so the tick can restore them.
    dmx_.DmxSetChannel(static_cast<int>(output_.StartAdr[1]) + 4, reset_but_.Tag);
    window_.Label14.SetCaption(std::to_string(reset_but_.Tag));
    window_.TimerReset.SetEnabled(true);
    window_.Form1.SetEnabled(false);
}

void LivePanel::TimerResetTimer() {
    // The reset ends at the first tick whatever happens: a colour channel that cannot
    // be addressed must not leave the timer running and the window locked.
    auto end_reset = [this] {
        window_.TimerReset.SetEnabled(false);
        window_.Form1.SetEnabled(true);
    };
    try {
        output_.ApplyColor();
    } catch (...) {
        end_reset();
        throw;
    }
    end_reset();
}

}  // namespace lumiroute
