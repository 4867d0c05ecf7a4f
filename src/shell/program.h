// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one object that owns the program's state: the window's models, the mode flags,
// the live output, the DMX menu, the slot addresses, the show and where the operator
// stands in it. It is created once at launch and
// lives until the end.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "beat/beat_clock.h"
#include "controls/host.h"
#include "dmx/dmx_interface.h"
#include "panel/live_output.h"
#include "panel/live_panel.h"
#include "panel/main_window.h"
#include "panel/mode_flags.h"
#include "panel/port_control.h"
#include "panel/rig.h"
#include "panel/slot_addressing.h"
#include "shell/beat_panel.h"
#include "shell/event_entry.h"
#include "show/playback.h"
#include "show/scene_editor.h"
#include "show/show_data.h"
#include "show/show_files.h"
#include "show/show_state.h"
#include "show/step_recall.h"

namespace lumiroute {

class Program {
    DmxInterface& dmx_;
    Host& host_;

public:
    Program(DmxInterface& dmx, Host& host);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The window's creation handler: the start-up stages in their fixed order.
    void Initialiesierung();
    // The window is being destroyed, however the program ends. The window goes only
    // once, so a second call does nothing.
    void FormDestroy();
    // The window is about to close (its close box, or the menu's end): false keeps it
    // open, when the operator calls off dropping a changed show or saving it fails.
    bool FormCloseQuery();
    void Beenden1Click();

    // Every user action and timer tick comes in here. While a scene plays, the output
    // then learns the next step's frame and when it is due.
    void Input(const std::function<void()>& event);

    // Called after every event that came in through Input, once its frame has reached
    // the output: what reads the frame has to wait for this, since inside an event a
    // label may already show a value the buffer and the followers do not hold yet.
    // Nothing is called while nobody listens. A listener only reads; it neither runs
    // events nor adds or removes listeners.
    int ListenEventEnd(std::function<void()> listener);
    void UnlistenEventEnd(int key);

    // When `timer` ticks next, on the clock the output sleeps on; nothing while it will
    // not tick. Whoever drives the window's timers sets it; without it no step is
    // prepared ahead and each goes out when its tick runs.
    std::function<std::optional<DmxTime>(const Timer&)> TimerDue;

    // The time now, in ms on the timer scheduler's scale but finer than its whole
    // milliseconds, and a time of that scale on the clock the output sleeps on. Whoever
    // drives the timers sets both: without Now a scene cannot play in beats, and
    // without WireTime a step in beats leaves at its tick's whole millisecond.
    std::function<double()> Now;
    std::function<DmxTime(double)> WireTime;
    // The tempo and phase scenes play on in beats (Player.SetInBeats). Change it inside
    // Input, so that a step held ahead moves with it.
    BeatClock Beat;

    MainWindow Window;
    ModeFlagSet ModeFlags;

    LiveOutput Output;
    LivePanel Panel;
    PortControl Port;
    SlotAddressing Addressing;
    // Slots that follow slot 1: dormant until SetRig turns following on. Set it before
    // Initialiesierung, or later inside Input so that its frame ends an event.
    Rig ScannerRig;

    ShowData Show;
    ShowState State;
    StepRecall Recall;
    SceneEditor Editor;
    Playback Player;
    ShowFiles Files;

    // ---- the beat clock's sources and the operator's side of them ----
    BeatSources Sources{Beat};
    BeatPanel Beats{Beat, Sources, Window.Form1};

private:
    void BindHandlers();
    void HoldNextStep();

    EventEntry entry_;
    std::vector<std::pair<int, std::function<void()>>> event_end_;
    int next_event_end_ = 0;
    bool destroyed_ = false;
    bool closing_ = false;
};

}  // namespace lumiroute
