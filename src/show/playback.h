// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scene selection and playback: the scene list, PLAY, STOP and the step timer. Playing
// means TimerSteps is enabled, and exactly then BtnStop is enabled; every step stays on
// for its own time, counted from the tick that brought it. A step that fails to show
// stops the scene.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "controls/controls.h"
#include "panel/live_output.h"
#include "show/show_data.h"
#include "show/show_state.h"
#include "show/step_recall.h"

namespace lumiroute {

struct PlaybackControls {
    ComboBox* ComboBoxShow = nullptr;
    SpeedButton *BtnPlay = nullptr, *BtnStop = nullptr, *BtnEdit = nullptr;
    // GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5, PanTiltSpeed, PanTiltMove:
    // locked while a scene plays, in this order.
    std::array<Control*, 7> LiveGroups{};
    Timer* TimerSteps = nullptr;

    static PlaybackControls Of(const MainWindow& window);
};

class Playback {
public:
    Playback(PlaybackControls controls, const ShowData& show, ShowState& state, StepRecall& recall, LiveOutput& output)
        : c_(controls), show_(show), state_(state), recall_(recall), output_(output) {}

    void Bind();

    void ComboBoxShowCloseUp();
    void BtnPlayClick();
    void BtnStopClick();
    void TimerStepsTimer();

    // Channels 1..EndAdr[1] as the next tick will leave them, so that an output can put
    // the step on the wire at its due time whenever the tick itself gets to run. Only
    // the show and the current state decide it. Nothing when the tick would fail.
    std::optional<std::vector<std::uint8_t>> NextStepFrame() const;

    // What a follower `offset` steps ahead of `step` shows while a scene plays: that
    // step of the playing scene. Nothing while stopped, and nothing for a step whose
    // values do not fit a channel (the follower then shows slot 1's values).
    std::optional<ScannerValues> StepAhead(int step, int offset) const;

private:
    // The step the next tick brings.
    std::uint8_t NextStep() const;
    // The step count of CurScene, which must fit SceneSteps (a range error otherwise).
    void LoadSceneSteps();
    void SetLiveGroupsEnabled(bool enabled);
    // The tick's work: the next step, its interval and its shutter.
    void ShowNextStep();
    // STOP, for a tick that failed.
    void StopAfterFailure();

    PlaybackControls c_;
    const ShowData& show_;
    ShowState& state_;
    StepRecall& recall_;
    LiveOutput& output_;
    // From PLAY's recall until STOP: the steps that followers show ahead of slot 1. The
    // timer alone comes too late for PLAY's own frames.
    bool playing_ = false;
};

}  // namespace lumiroute
