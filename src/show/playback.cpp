// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/playback.h"

#include <algorithm>

#include "controls/errors.h"
#include "panel/main_window.h"

namespace lumiroute {

PlaybackControls PlaybackControls::Of(const MainWindow& w) {
    PlaybackControls c;
    c.ComboBoxShow = &w.Get<ComboBox>("ComboBoxShow");
    c.BtnPlay = &w.Get<SpeedButton>("BtnPlay");
    c.BtnStop = &w.Get<SpeedButton>("BtnStop");
    c.BtnEdit = &w.Get<SpeedButton>("BtnEdit");
    const char* groups[] = {"GroupBox1", "GroupBox2",    "GroupBox3",  "GroupBox4",
                            "GroupBox5", "PanTiltSpeed", "PanTiltMove"};
    for (int k = 0; k < 7; ++k) c.LiveGroups[k] = &w.Get<Control>(groups[k]);
    c.TimerSteps = w.FindTimer("TimerSteps");
    return c;
}

void Playback::Bind() {
    c_.ComboBoxShow->OnSelect = [this] { ComboBoxShowCloseUp(); };
    c_.BtnPlay->OnClick = [this] { BtnPlayClick(); };
    c_.BtnStop->OnClick = [this] { BtnStopClick(); };
    c_.TimerSteps->OnTimer = [this] { TimerStepsTimer(); };
    output_.SetWave([this](int offset) { return StepAhead(state_.CurStep, offset); });
}

void Playback::LoadSceneSteps() {
    state_.SceneSteps = static_cast<std::uint8_t>(CheckRange(show_.At(plSteps, 1, state_.CurScene), 0, 255));
}

void Playback::SetLiveGroupsEnabled(bool enabled) {
    for (Control* group : c_.LiveGroups) group->SetEnabled(enabled);
}

void Playback::ComboBoxShowCloseUp() {
    state_.CurStep = 1;
    state_.CurScene = c_.ComboBoxShow->ItemIndex() + 1;
    LoadSceneSteps();
    // During playback the new scene goes on playing; PLAY stays off.
    c_.BtnPlay->SetEnabled(state_.SceneSteps > 1 && !c_.BtnStop->Enabled());
    recall_.RecallStep();
    output_.Blackout();
}

void Playback::BtnPlayClick() {
    state_.CurScene = c_.ComboBoxShow->ItemIndex() + 1;
    state_.CurStep = 1;
    LoadSceneSteps();
    playing_ = true;
    try {
        recall_.RecallStep();
    } catch (...) {
        playing_ = false;  // PLAY ends here, before anything plays
        throw;
    }
    SetLiveGroupsEnabled(false);
    output_.ApplyShutter();
    c_.BtnStop->SetEnabled(true);
    c_.BtnPlay->SetEnabled(false);
    c_.BtnEdit->SetEnabled(false);
    // A negative time cannot be an interval: the scene stands on step 1 until STOP.
    c_.TimerSteps->SetInterval(static_cast<int>(CheckRange(state_.StepTime, 0, INT32_MAX)));
    c_.TimerSteps->SetEnabled(true);
}

void Playback::TimerStepsTimer() {
    try {
        ShowNextStep();
    } catch (...) {
        // A step that cannot be shown ends the scene before its error box opens: the
        // ticks would go on inside the box's loop, each failing with a box of its own.
        StopAfterFailure();
        throw;
    }
}

void Playback::StopAfterFailure() {
    try {
        BtnStopClick();
    } catch (...) {
        // Step 1 is broken as well: the scene stops all the same, with the shutter closed.
        output_.Blackout();
    }
}

std::uint8_t Playback::NextStep() const {
    // Only 100 steps are stored: a larger count from a file wraps after the last one.
    const int last = std::min<int>(state_.SceneSteps, ShowData::kSteps);
    const int next = state_.CurStep + 1;
    return static_cast<std::uint8_t>(next > last ? 1 : next);
}

std::optional<std::vector<std::uint8_t>> Playback::NextStepFrame() const {
    // The tick's recall applies each of the step's values to the driven scanner's channel
    // (the scroll bars it moves send those same values on the way), and its ApplyShutter
    // then sends the frame from the buffer: the buffer with the step's values where those
    // Apply operations put them, and the followers written from them.
    const std::uint8_t next = NextStep();
    const StepChannelValues step = ReadStepChannels(show_, next, state_.CurScene);
    if (!step.Whole()) return std::nullopt;
    return output_.FrameWith(step.values, [this, next](int offset) { return StepAhead(next, offset); });
}

std::optional<ScannerValues> Playback::StepAhead(int step, int offset) const {
    if (!playing_) return std::nullopt;
    const StepChannelValues ahead =
        ReadStepChannels(show_, OffsetStep(step, state_.SceneSteps, offset), state_.CurScene);
    if (!ahead.Whole()) return std::nullopt;
    return ahead.values;
}

void Playback::ShowNextStep() {
    state_.CurStep = NextStep();
    state_.StepTime = show_.At(plTime, state_.CurStep, state_.CurScene);
    // A negative time from a file holds the step as a time of 0 does: no more ticks.
    c_.TimerSteps->SetInterval(std::max(state_.StepTime, 0));
    recall_.RecallStep();
    output_.ApplyShutter();
}

void Playback::BtnStopClick() {
    playing_ = false;
    c_.TimerSteps->SetEnabled(false);
    SetLiveGroupsEnabled(true);
    c_.BtnPlay->SetEnabled(true);
    c_.BtnStop->SetEnabled(false);
    c_.BtnEdit->SetEnabled(true);
    state_.CurStep = 1;
    recall_.RecallStep();
    output_.Blackout();
}

}  // namespace lumiroute
