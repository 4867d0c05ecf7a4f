#pragma once

// The DMX menu: choice of the output port, Start and Stop.

#include <cstdint>

#include "panel/live_output.h"
#include "controls/host.h"

namespace lumiroute {

class PortControl {
public:
    PortControl(DmxInterface& dmx, MainWindow& window, LiveOutput& output, Host& host)
        : dmx_(dmx), window_(window), output_(output), host_(host) {}

    // The chosen port, 0..2; DmxOpen is given PortIndex + 1.
    std::int32_t PortIndex = 0;

    void LPT1Click() { ChoosePort(window_.LPT1); }
    void LPT2Click() { ChoosePort(window_.LPT2); }
    void LPT3Click() { ChoosePort(window_.LPT3); }
    void Start1Click();
    void Stop1Click();

private:
    void ChoosePort(MenuItem& item);

    DmxInterface& dmx_;
    MainWindow& window_;
    LiveOutput& output_;
    Host& host_;
};

}  // namespace lumiroute
