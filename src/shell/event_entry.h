// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one door through which every user action and every timer tick enters the logic.
// Handlers called from inside a handler (a scroll bar moved by code, a spin edit set by
// code) do not pass here: a failure in them ends the whole event, as it must.

#include <functional>

#include "controls/host.h"
#include "dmx/dmx_interface.h"

namespace lumiroute {

class EventEntry {
public:
    EventEntry(Host& host, DmxInterface& dmx) : host_(host), dmx_(dmx) {}

    // Runs one event. A range or file error ends it where it was thrown, is shown in
    // the error box, and the program goes on with what the event did before. The DMX
    // interface learns that the event is over before the box, and also when any other
    // exception leaves the event, which then goes on to the caller.
    void Run(const std::function<void()>& event);

private:
    Host& host_;
    DmxInterface& dmx_;
};

}  // namespace lumiroute
