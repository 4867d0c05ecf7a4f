#pragma once

// The one object that owns the program's state: the window's models, the live output,
// the DMX menu, the slot addresses, the mode flags. It is created once at launch and
// lives until the end.

#include <cstdint>
#include <string>

#include "dmx/dmx_interface.h"
#include "panel/live_output.h"
#include "panel/port_control.h"
#include "panel/slot_addressing.h"
#include "panel/live_panel.h"
#include "panel/main_window.h"
#include "shell/event_entry.h"
#include "controls/host.h"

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
    // The window is being destroyed, however the program ends.
    void FormDestroy();
    void Beenden1Click();

    // Every user action and timer tick comes in here.
    void Input(const std::function<void()>& event) { entry_.Run(event); }

    MainWindow Window;
    std::uint8_t ModeFlags = 0;
    bool PadDragging = false;
    std::int32_t StepTime = 1000;
    std::int32_t StepSeconds = 1;
    std::int32_t StepHundredths = 0;
    std::uint8_t CurStep = 1;
    std::int32_t CurScene = 1;
    std::uint8_t SceneSteps = 0;
    std::string ShowFileName = "Unbenannt";

    LiveOutput Output;
    LivePanel Panel;
    PortControl Port;
    SlotAddressing Addressing;

private:
    void BindHandlers();

    EventEntry entry_;
};

}  // namespace lumiroute
