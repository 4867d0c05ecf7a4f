#pragma once

// The handlers of the live controls: each turns one user action into a new value of
// one field of LiveValues and puts it out through that field's Apply operation.
// ModeFlags records which scroll bar is the live source of its channel; a parked bar
// still moves but sends nothing.

#include <array>
#include <cstdint>

#include "dmx/dmx_interface.h"
#include "panel/live_output.h"
#include "panel/main_window.h"

namespace lumiroute {

class LivePanel {
public:
    LivePanel(MainWindow& window, LiveOutput& output, std::uint8_t& mode_flags, bool& pad_dragging,
              DmxInterface& dmx);
    LivePanel(const LivePanel&) = delete;
    LivePanel& operator=(const LivePanel&) = delete;

    // Hooks every handler below onto its control's event.
    void Bind();

    // ---- colour ----
    // The sixteen colour buttons differ only by their Tag.
    void ColorButtonClick(const SpeedButton& sender);
    void ChangeVFarbe1() { ColorButtonClick(*vfarbe_[0]); }
    void ChangeVFarbe2() { ColorButtonClick(*vfarbe_[1]); }
    void ChangeVFarbe3() { ColorButtonClick(*vfarbe_[2]); }
    void ChangeVFarbe4() { ColorButtonClick(*vfarbe_[3]); }
    void ChangeVFarbe5() { ColorButtonClick(*vfarbe_[4]); }
    void ChangeVFarbe6() { ColorButtonClick(*vfarbe_[5]); }
    void ChangeVFarbe7() { ColorButtonClick(*vfarbe_[6]); }
    void ChangeVFarbe8() { ColorButtonClick(*vfarbe_[7]); }
    void ChangeHFarbe1() { ColorButtonClick(*hfarbe_[0]); }
    void ChangeHFarbe2() { ColorButtonClick(*hfarbe_[1]); }
    void ChangeHFarbe3() { ColorButtonClick(*hfarbe_[2]); }
    void ChangeHFarbe4() { ColorButtonClick(*hfarbe_[3]); }
    void ChangeHFarbe5() { ColorButtonClick(*hfarbe_[4]); }
    void ChangeHFarbe6() { ColorButtonClick(*hfarbe_[5]); }
    void ChangeHFarbe7() { ColorButtonClick(*hfarbe_[6]); }
    void ChangeHFarbe8() { ColorButtonClick(*hfarbe_[7]); }
    void RainbowEff();
    void BarColorScrollChange();

    // ---- movement speed ----
    void SpeedButNormClick();
    // The three accelerated presets differ only by their Tag.
    void SpeedPresetClick(const SpeedButton& sender);
    void SpeedButLowClick() { SpeedPresetClick(speed_but_low_); }
    void SpeedButMedClick() { SpeedPresetClick(speed_but_med_); }
    void SpeedButFastDblClick() { SpeedPresetClick(speed_but_fast_); }
    void VeloBar1Change();

    // ---- pan/tilt pad; x, y in the pad's own pixels, possibly outside it ----
    void ImagePanTiltMouseDown(MouseButton button, int x, int y);
    void ImagePanTiltMouseMove(int x, int y);
    void ImagePanTiltMouseUp(MouseButton button, int x, int y);

    // ---- gobo wheel ----
    void GoboButClick(const SpeedButton& sender);
    void Gobo1ButClick() { GoboButClick(*gobo_[0]); }
    void Gobo2ButClick() { GoboButClick(*gobo_[1]); }
    void Gobo3ButClick() { GoboButClick(*gobo_[2]); }
    void Gobo4ButClick() { GoboButClick(*gobo_[3]); }
    void Gobo5ButClick() { GoboButClick(*gobo_[4]); }
    void Gobo6ButClick() { GoboButClick(*gobo_[5]); }
    void Gobo7ButClick() { GoboButClick(*gobo_[6]); }

    // ---- gobo rotation ----
    void RotLinksButClick();
    void RotStopButClick();
    void RotRechtsButClick();
    void RotLinksBarChange();
    void RotRechtsBarChange();

    // ---- shutter and strobe ----
    // Open and close differ only by their Tag.
    void ShutterButClick(const SpeedButton& sender);
    void ShutOpenButClick() { ShutterButClick(window_.ShutOpenBut); }
    void ShutCloseButClick() { ShutterButClick(window_.ShutCloseBut); }
    void ShutFlashButClick();
    void StrobeButClick();
    void ShutterBarChange();

    // ---- effect wheel ----
    void EffectButClick(const SpeedButton& sender);
    void EffOpenClick() { EffectButClick(*effect_[0]); }
    void EffFloodButClick() { EffectButClick(*effect_[1]); }
    void EffArtButClick() { EffectButClick(*effect_[2]); }
    void EffDayButClick() { EffectButClick(*effect_[3]); }
    void EffPrismButClick() { EffectButClick(*effect_[4]); }

    // ---- scanner reset ----
    void ResetButClick();
    void TimerResetTimer();

private:
    MainWindow& window_;
    LiveOutput& output_;
    std::uint8_t& mode_flags_;
    bool& pad_dragging_;
    DmxInterface& dmx_;

    std::array<SpeedButton*, 8> vfarbe_{};
    std::array<SpeedButton*, 8> hfarbe_{};
    std::array<SpeedButton*, 7> gobo_{};
    std::array<SpeedButton*, 5> effect_{};
    SpeedButton &farb_durchlauf_, &speed_but_norm_, &speed_but_low_, &speed_but_med_, &speed_but_fast_;
    SpeedButton &rot_links_but_, &rot_rechts_but_, &shut_flash_but_, &reset_but_;
    ScrollBar &bar_color_scroll_, &rot_links_bar_, &rot_rechts_bar_, &shutter_bar_;
};

}  // namespace lumiroute
