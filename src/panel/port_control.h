// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The DMX menu: choice of the output port, Start and Stop.

#include <array>
#include <cstdint>

#include "controls/controls.h"
#include "controls/host.h"
#include "panel/live_output.h"

namespace lumiroute {

struct DmxMenuControls {
    MenuItem* Druckerportauswhlen1 = nullptr;
    MenuItem* Start1 = nullptr;
    MenuItem* Stop1 = nullptr;
    std::array<MenuItem*, 3> LPT{};  // LPT1..LPT3; each one's Tag is its port index

    static DmxMenuControls Of(const MainWindow& window);
};

class PortControl {
public:
    PortControl(DmxInterface& dmx, DmxMenuControls menu, LiveOutput& output, Host& host)
        : dmx_(dmx), menu_(menu), output_(output), host_(host) {}

    // Hooks the menu items' clicks onto the handlers below.
    void Bind();

    // The chosen port, 0..2; DmxOpen is given PortIndex + 1.
    std::int32_t PortIndex() const { return port_index_; }

    void Start1Click();
    void Stop1Click();
    // LPT1Click .. LPT3Click.
    void ChoosePort(MenuItem& item);

private:
    DmxInterface& dmx_;
    DmxMenuControls menu_;
    LiveOutput& output_;
    Host& host_;
    std::int32_t port_index_ = 0;
};

}  // namespace lumiroute
