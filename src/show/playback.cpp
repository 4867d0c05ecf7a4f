// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/playback.h"

#include <algorithm>
#include <cmath>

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

namespace {

// A beat's time a hair past a whole millisecond through rounding counts as on it: a
// nanosecond is far below anything a step shows, and a tick a whole millisecond late
// would be the worse error.
constexpr double kMillisSlack = 1e-6;

}  // namespace

Playback::Playback(PlaybackControls controls, const ShowData& show, ShowState& state, StepRecall& recall,
                   LiveOutput& output, BeatClock& beat, const std::function<double()>& now)
    : Playback(controls, show, state, recall, output) {
    beat_ = &beat;
    now_ = &now;
    SeeClock();
    beat_key_ = beat.Listen([this](BeatClock::Change change) { BeatChanged(change); });
}

Playback::~Playback() {
    if (beat_) beat_->Unlisten(beat_key_);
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
    stepping_in_beats_ = false;
    restart_scene_ = false;
    if (in_beats_ && beat_ && *now_) AimInBeats(std::round(beat_->BeatAt((*now_)())));
    c_.TimerSteps->SetEnabled(true);
}

bool Playback::AimInBeats(double start) {
    if (!in_beats_ || !beat_ || !*now_ || state_.StepTime <= 0) {
        stepping_in_beats_ = false;
        c_.TimerSteps->SetDueAt(std::nullopt);
        return false;
    }
    pending_beat_ = start + state_.StepTime / 1000.0;
    // Already past (a tick that ran late, a step shorter than a PLAY off the beat):
    // the end moves on by whole beats, keeping its place on the grid, and steps never
    // come in a burst.
    const double behind = beat_->BeatAt((*now_)()) - pending_beat_;
    if (behind >= 0) pending_beat_ += std::floor(behind) + 1;
    stepping_in_beats_ = true;
    AimAtPendingBeat();
    return true;
}

void Playback::AimAtPendingBeat() {
    // The first whole millisecond at or after the beat: the tick must not run before
    // the frame held for that time has left.
    const double due = beat_->TimeOfBeat(pending_beat_);
    c_.TimerSteps->SetDueAt(static_cast<std::int64_t>(std::ceil(due - kMillisSlack)));
}

std::optional<double> Playback::NextBeatDue() const {
    if (!stepping_in_beats_ || !playing_ || !c_.TimerSteps->Enabled() || c_.TimerSteps->Interval() <= 0)
        return std::nullopt;
    return beat_->TimeOfBeat(pending_beat_);
}

void Playback::SeeClock() {
    seen_time_ = 0.0;
    seen_beat_ = beat_->BeatAt(seen_time_);
    seen_bpm_ = beat_->Bpm();
}

double Playback::SeenBeatAt(double now) const { return seen_beat_ + (now - seen_time_) * seen_bpm_ / 60000.0; }

void Playback::BeatChanged(BeatClock::Change change) {
    const bool playing = playing_ && c_.TimerSteps->Enabled();
    if (playing && change == BeatClock::Change::Resync && in_beats_ && *now_ && c_.TimerSteps->Interval() > 0) {
        pending_beat_ = beat_->ResyncBeat();
        restart_scene_ = true;
        stepping_in_beats_ = true;
        AimAtPendingBeat();
    } else if (playing && change == BeatClock::Change::Tempo && stepping_in_beats_) {
        // A source may number its beats anew (Link's count is its session's): what moved
        // by whole beats at this moment is numbering, the rest is tempo and phase.
        if (*now_) {
            const double now = (*now_)();
            pending_beat_ += std::round(beat_->BeatAt(now) - SeenBeatAt(now));
        }
        AimAtPendingBeat();
    }
    SeeClock();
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
    if (restart_scene_) return 1;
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
    restart_scene_ = false;
    state_.StepTime = show_.At(plTime, state_.CurStep, state_.CurScene);
    // A negative time from a file holds the step as a time of 0 does: no more ticks.
    c_.TimerSteps->SetInterval(std::max(state_.StepTime, 0));
    if (in_beats_ || stepping_in_beats_) {
        // The step starts where the one before ended; turned on just now, on the
        // nearest beat, as at PLAY.
        const double start =
            stepping_in_beats_ ? pending_beat_ : (beat_ && *now_ ? std::round(beat_->BeatAt((*now_)())) : 0.0);
        AimInBeats(start);
    }
    recall_.RecallStep();
    output_.ApplyShutter();
}

void Playback::BtnStopClick() {
    playing_ = false;
    c_.TimerSteps->SetEnabled(false);
    stepping_in_beats_ = false;
    restart_scene_ = false;
    c_.TimerSteps->SetDueAt(std::nullopt);
    SetLiveGroupsEnabled(true);
    c_.BtnPlay->SetEnabled(true);
    c_.BtnStop->SetEnabled(false);
    c_.BtnEdit->SetEnabled(true);
    state_.CurStep = 1;
    recall_.RecallStep();
    output_.Blackout();
}

}  // namespace lumiroute
