// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The handlers of the live controls: each turns one user action into a new value of
// one field of LiveValues and puts it out through that field's Apply operation.
// ModeFlags records which scroll bar is the live source of its channel; a parked bar
// still moves but sends nothing.

#include <array>

#include "controls/controls.h"
#include "panel/live_output.h"
#include "panel/mode_flags.h"

namespace lumiroute {

// The right rotation bar runs from 130 (bottom, "min") to 255 (top, "max") in the
// opposite direction to its positions: value = kRotRechtsMirror - position.
inline constexpr int kRotRechtsMirror = 385;

// The live panel's button groups by name, in the order that numbers them (colour 1 is
// VFarbe1, rotation 1 turns left): the handlers take their buttons from here, and the
// remote's vocabulary numbers its groups by the same lists.
namespace live_names {
inline constexpr std::array<const char*, 8> kVFarbe = {"VFarbe1", "VFarbe2", "VFarbe3", "VFarbe4",
                                                       "VFarbe5", "VFarbe6", "VFarbe7", "VFarbe8"};
inline constexpr std::array<const char*, 8> kHFarbe = {"HFarbe1", "HFarbe2", "HFarbe3", "HFarbe4",
                                                       "HFarbe5", "HFarbe6", "HFarbe7", "HFarbe8"};
inline constexpr std::array<const char*, 4> kSpeedPresets = {"SpeedButNorm", "SpeedButLow", "SpeedButMed",
                                                             "SpeedButFast"};
inline constexpr std::array<const char*, 7> kGobo = {"Gobo1But", "Gobo2But", "Gobo3But", "Gobo4But",
                                                     "Gobo5But", "Gobo6But", "Gobo7But"};
inline constexpr std::array<const char*, 3> kRotation = {"RotLinksBut", "RotStopBut", "RotRechtsBut"};
inline constexpr std::array<const char*, 5> kEffect = {"EffOpen", "EffFloodBut", "EffArtBut", "EffDayBut",
                                                       "EffPrismBut"};
}  // namespace live_names

// The controls of the live panel that the handlers read or move.
struct LivePanelControls {
    std::array<SpeedButton*, 8> VFarbe{}, HFarbe{};
    SpeedButton* FarbDurchlauf = nullptr;
    ScrollBar* BarColorScroll = nullptr;
    SpeedButton *SpeedButNorm = nullptr, *SpeedButLow = nullptr, *SpeedButMed = nullptr, *SpeedButFast = nullptr;
    ScrollBar* VeloBar1 = nullptr;
    ImagePad* Image1 = nullptr;
    Shape* Beam1 = nullptr;
    std::array<SpeedButton*, 7> Gobo{};  // Gobo1But .. Gobo7But
    SpeedButton *RotLinksBut = nullptr, *RotStopBut = nullptr, *RotRechtsBut = nullptr;
    ScrollBar *RotLinksBar = nullptr, *RotRechtsBar = nullptr;
    SpeedButton *ShutOpenBut = nullptr, *ShutCloseBut = nullptr, *ShutFlashBut = nullptr, *StrobeBut = nullptr;
    ScrollBar* ShutterBar = nullptr;
    std::array<SpeedButton*, 5> Effect{};  // EffOpen, EffFloodBut, EffArtBut, EffDayBut, EffPrismBut
    SpeedButton* ResetBut = nullptr;
    Control* Label14 = nullptr;  // the colour value, which the reset shows
    Timer* TimerReset = nullptr;
    Control* Form1 = nullptr;  // the whole window, locked during a reset

    static LivePanelControls Of(MainWindow& window);
};

class LivePanel {
public:
    LivePanel(LivePanelControls controls, LiveOutput& output, ModeFlagSet& mode_flags)
        : c_(controls), output_(output), mode_flags_(mode_flags) {}
    LivePanel(const LivePanel&) = delete;
    LivePanel& operator=(const LivePanel&) = delete;

    // Hooks every handler below onto its control's event.
    void Bind();

    // ---- colour: ChangeVFarbe1..8 and ChangeHFarbe1..8 differ only by the Tag ----
    void ColorButtonClick(const SpeedButton& sender);
    void RainbowEff();
    void BarColorScrollChange();

    // ---- movement speed ----
    void SpeedButNormClick();
    // SpeedButLowClick, SpeedButMedClick, SpeedButFastDblClick: the accelerated presets.
    void SpeedPresetClick(const SpeedButton& sender);
    void VeloBar1Change();

    // ---- pan/tilt pad; x, y in the pad's own pixels, possibly outside it ----
    void ImagePanTiltMouseDown(MouseButton button, int x, int y);
    void ImagePanTiltMouseMove(int x, int y);
    void ImagePanTiltMouseUp(MouseButton button, int x, int y);
    // A drag is on from a press on the pad until a release reaches it.
    bool PadDragging() const { return pad_dragging_; }

    // ---- gobo wheel: Gobo1ButClick .. Gobo7ButClick ----
    void GoboButClick(const SpeedButton& sender);

    // ---- gobo rotation ----
    void RotLinksButClick();
    void RotStopButClick();
    void RotRechtsButClick();
    void RotLinksBarChange();
    void RotRechtsBarChange();

    // ---- shutter and strobe: ShutOpenButClick and ShutCloseButClick differ by the Tag ----
    void ShutterButClick(const SpeedButton& sender);
    void ShutFlashButClick();
    void StrobeButClick();
    void ShutterBarChange();

    // ---- effect wheel: EffOpenClick, EffFloodButClick ... EffPrismButClick ----
    void EffectButClick(const SpeedButton& sender);

    // ---- scanner reset ----
    void ResetButClick();
    void TimerResetTimer();

    // ---- a stored step coming back ----
    // Channel k (0..7) takes `value` as recall_decode.h describes.
    void RecallChannel(int k, std::uint8_t value);

private:
    LivePanelControls c_;
    LiveOutput& output_;
    ModeFlagSet& mode_flags_;
    bool pad_dragging_ = false;
};

}  // namespace lumiroute
