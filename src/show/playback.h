// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scene selection and playback: the scene list, PLAY, STOP and the step timer. Playing
// means TimerSteps is enabled, and exactly then BtnStop is enabled; every step stays on
// for its own time, counted from the tick that brought it. A step that fails to show
// stops the scene.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "beat/beat_clock.h"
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
    // With a beat clock to play on, and `now` (ms on the timer scheduler's scale, read
    // through the reference whenever needed, so it may be set later; unset, playback
    // cannot be in beats and plays by the step times alone).
    Playback(PlaybackControls controls, const ShowData& show, ShowState& state, StepRecall& recall, LiveOutput& output,
             BeatClock& beat, const std::function<double()>& now);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    void Bind();

    // "Im Takt abspielen": each step lasts its step time read as beats (1000 ms = one
    // beat) and starts on the beat clock's grid rather than at the end of the step
    // before. PLAY puts step 1 on the nearest whole beat, so that a press a hair before
    // or after the beat counts as on it; each step after starts where the one before
    // ends, in beats. A tempo or phase change moves the step on show to its end on the
    // new clock (at once, should that have passed), so the new tempo shows from the
    // next step. What a change moves the beat at that moment by in whole beats counts
    // as numbering them anew (a source keeps its own count), so a phase change moves a
    // step's end by at most half a beat. A resync brings step 1 on the beat 1 the clock
    // names, at once when that beat has passed. A step time of 0 or less holds the step
    // as ever. Off by default; a change while a scene plays takes effect at the next
    // step (turned on, that step starts on the nearest beat).
    void SetInBeats(bool on) { in_beats_ = on; }
    bool InBeats() const { return in_beats_; }
    // When the next step is due on the beat clock, exactly (ms on the scheduler's
    // scale, not rounded to its milliseconds); nothing while the next tick does not
    // come from the clock. TimerSteps ticks at the first millisecond at or after it.
    std::optional<double> NextBeatDue() const;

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
    // In beats: the step just shown started at beat `start`; aims the tick that ends
    // it. False when the step does not play in beats (the step times rule then).
    bool AimInBeats(double start);
    // The timer's next tick at the exact time of beat `pending_beat_`.
    void AimAtPendingBeat();
    void BeatChanged(BeatClock::Change change);
    // What the clock said the beat at `now` was, as last seen: a source that numbers
    // its beats anew moves the steps' beats with it.
    void SeeClock();
    double SeenBeatAt(double now) const;

    PlaybackControls c_;
    const ShowData& show_;
    ShowState& state_;
    StepRecall& recall_;
    LiveOutput& output_;
    // From PLAY's recall until STOP: the steps that followers show ahead of slot 1. The
    // timer alone comes too late for PLAY's own frames.
    bool playing_ = false;

    BeatClock* beat_ = nullptr;
    const std::function<double()>* now_ = nullptr;
    int beat_key_ = 0;
    bool in_beats_ = false;
    // The next tick is aimed at the beat `pending_beat_`, where the step on show ends.
    bool stepping_in_beats_ = false;
    double pending_beat_ = 0.0;
    // A resync: the next tick brings step 1.
    bool restart_scene_ = false;
    double seen_time_ = 0.0, seen_beat_ = 0.0, seen_bpm_ = BeatClock::kDefaultBpm;
};

}  // namespace lumiroute
