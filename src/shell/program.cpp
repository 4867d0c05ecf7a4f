#include "shell/program.h"

namespace lumiroute {

Program::Program(DmxInterface& dmx, Host& host)
    : dmx_(dmx),
      host_(host),
      Output(dmx, Window, ModeFlags),
      Panel(Window, Output, ModeFlags, PadDragging, dmx),
      Port(dmx, Window, Output, host),
      Addressing(Window, Output, host),
      entry_(host, dmx) {
    BindHandlers();
}

void Program::BindHandlers() {
    MainWindow& w = Window;
    w.Start1.OnClick = [this] { Port.Start1Click(); };
    w.Stop1.OnClick = [this] { Port.Stop1Click(); };
    w.LPT1.OnClick = [this] { Port.LPT1Click(); };
    w.LPT2.OnClick = [this] { Port.LPT2Click(); };
    w.LPT3.OnClick = [this] { Port.LPT3Click(); };
    w.Beenden1.OnClick = [this] { Beenden1Click(); };
    w.Get<MenuItem>("Info1").OnClick = [this] { host_.ShowAboutBox(); };
    w.Get<MenuItem>("Optionen1").OnClick = [this] { host_.ShowShowDirectoryDialog(); };
    Panel.Bind();
    Addressing.Bind();
}

void Program::Initialiesierung() {
    // 1: the "Beam" cursor becomes custom cursor 1, which the pad shows.
    Window.ScreenCursors[crBeam] = "Beam";
    // 2: default step time and live values.
    StepTime = 1000;
    Output.LiveValues = {128, 128, 232, 0, 0, 245, 124, 76};
    // 4: the playback timer runs at the step time.
    Window.TimerSteps.SetInterval(StepTime);
    // 5: hints show at once.
    host_.SetHintPause(0);
    // 6: slot addresses from the spin edits.
    Addressing.ReadStartAddresses();
    // 7: live values again, from the controls' state at creation.
    LiveValuesRecord& v = Output.LiveValues;
    v.Pan = static_cast<std::uint8_t>(Window.Beam1.Left - 20);
    v.Tilt = static_cast<std::uint8_t>(Window.Beam1.Top - 45);
    v.Speed = static_cast<std::uint8_t>(Window.VeloBar1.Position());
    v.Gobo = static_cast<std::uint8_t>(Window.Gobo1But.Tag);
    v.Color = static_cast<std::uint8_t>(Window.VFarbe1.Tag);
    v.Shutter = static_cast<std::uint8_t>(Window.ShutOpenBut.Tag);
    v.Rotation = static_cast<std::uint8_t>(Window.RotStopBut.Tag);
    v.Effect = static_cast<std::uint8_t>(Window.EffOpen.Tag);
    // 8: into the buffer at slot 1; nothing is sent yet.
    for (int k = 0; k < 8; ++k) Output.Buffer(Output.StartAdr[1] + k) = v[k];
    // 9: open the output on the chosen port.
    Port.Start1Click();
    // 10: shutter closed, whether or not the output opened.
    Output.Blackout();
}

void Program::FormDestroy() { dmx_.DmxClose(); }

void Program::Beenden1Click() {
    dmx_.DmxClose();
    host_.CloseMainWindow();
}

}  // namespace lumiroute
