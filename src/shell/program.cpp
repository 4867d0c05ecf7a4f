// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/program.h"

#include "panel/scanner.h"

namespace lumiroute {

Program::Program(DmxInterface& dmx, Host& host)
    : dmx_(dmx),
      host_(host),
      Output(dmx, LiveOutputControls::Of(Window), ModeFlags),
      Panel(LivePanelControls::Of(Window), Output, ModeFlags),
      Port(dmx, DmxMenuControls::Of(Window), Output, host),
      Addressing(AddressControls::Of(Window), Output, host),
      ScannerRig(RigControls::Of(Window), Output),
      Recall(RecallControls::Of(Window), Show, State, Output, Panel),
      Editor(EditorControls::Of(Window), Show, State, Recall, Output),
      Player(PlaybackControls::Of(Window), Show, State, Recall, Output, Beat, Now),
      Files(ShowFileControls::Of(Window), Show, State, Recall, Output, host),
      entry_(host, dmx) {
    BindHandlers();
    // ---- the beat panel: on the program's clock, and playing in beats through playback ----
    Beats.Now = [this] { return Now ? Now() : 0.0; };
    Beats.OnInBeats = [this](bool on) { Player.SetInBeats(on); };
}

void Program::Input(const std::function<void()>& event) {
    entry_.Run(event);
    HoldNextStep();
    for (const auto& [key, listener] : event_end_) listener();
}

int Program::ListenEventEnd(std::function<void()> listener) {
    event_end_.emplace_back(++next_event_end_, std::move(listener));
    return next_event_end_;
}

void Program::UnlistenEventEnd(int key) {
    std::erase_if(event_end_, [key](const auto& l) { return l.first == key; });
}

void Program::HoldNextStep() {
    // Ahead of every step, and again after every event, since any event may change what
    // the next tick shows, or whether it comes.
    if (!TimerDue) return;
    const auto due = TimerDue(Window.TimerSteps);
    if (!due) return;
    const auto frame = Player.NextStepFrame();
    if (!frame) return;
    // In beats the step is due at its beat, which falls between the tick's milliseconds.
    const auto beat_due = Player.NextBeatDue();
    dmx_.HoldNextFrame(beat_due && WireTime ? WireTime(*beat_due) : *due, *frame);
}

void Program::BindHandlers() {
    Window.Beenden1.OnClick = [this] { Beenden1Click(); };
    Window.Get<MenuItem>("Info1").OnClick = [this] { host_.ShowAboutBox(); };
    Window.Get<MenuItem>("Optionen1").OnClick = [this] { host_.ShowShowDirectoryDialog(); };
    Port.Bind();
    Panel.Bind();
    Addressing.Bind();
    ScannerRig.Bind();
    Editor.Bind();
    Player.Bind();
    Files.Bind();
}

void Program::Initialiesierung() {
    // The "Beam" cursor becomes custom cursor 1, which the pad shows.
    Window.ScreenCursors[crBeam] = "Beam";
    // Default step time and live values.
    State.StepTime = 1000;
    Output.LiveValues = {128, 128, 232, 0, 0, 245, 124, 76};
    // The start-up show: every step of every scene holds them.
    Show.InitShowData(State.StepTime, Output.LiveValues);
    Files.KeepAsSaved();
    // The playback timer runs at the step time.
    Window.TimerSteps.SetInterval(State.StepTime);
    // Hints show at once.
    host_.SetHintPause(0);
    // Slot addresses from the spin edits.
    Addressing.ReadStartAddresses();
    // Live values again, from the controls' state at creation.
    LiveValuesRecord& v = Output.LiveValues;
    v.Pan = static_cast<std::uint8_t>(Window.Beam1.Left() - kPadLeft);
    v.Tilt = static_cast<std::uint8_t>(Window.Beam1.Top() - kPadTop);
    v.Speed = static_cast<std::uint8_t>(Window.VeloBar1.Position());
    v.Gobo = static_cast<std::uint8_t>(Window.Gobo1But.Tag());
    v.Color = static_cast<std::uint8_t>(Window.VFarbe1.Tag());
    v.Shutter = static_cast<std::uint8_t>(Window.ShutOpenBut.Tag());
    v.Rotation = static_cast<std::uint8_t>(Window.RotStopBut.Tag());
    v.Effect = static_cast<std::uint8_t>(Window.EffOpen.Tag());
    // Into the buffer at slot 1; nothing is sent yet.
    for (int k = 0; k < kChannelsPerScanner; ++k) Output.Buffer(Output.StartAdr(1) + k) = v[k];
    // Open the output on the chosen port.
    Port.Start1Click();
    // Shutter closed, whether or not the output opened.
    Output.Blackout();
}

void Program::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    dmx_.DmxClose();
}

bool Program::FormCloseQuery() {
    // An unchanged show closes with no event of its own, so the DMX calls stay those
    // of the close alone. A window already gone (the application closes every window
    // again as it quits) asks no more.
    if (closing_ || destroyed_ || !Files.ShowChanged()) return true;
    bool may_close = false;
    Input([&] { may_close = Files.MayDropShow(); });
    return may_close;
}

void Program::Beenden1Click() {
    if (!Files.MayDropShow()) return;
    // Answered once: closing the window must not ask again.
    closing_ = true;
    dmx_.DmxClose();
    host_.CloseMainWindow();
}

}  // namespace lumiroute
