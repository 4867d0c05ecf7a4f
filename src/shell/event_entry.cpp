// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/event_entry.h"

#include <optional>
#include <string>

#include "controls/errors.h"

namespace lumiroute {

namespace {

// Tells the interface that the event is over however the event leaves, so that even a
// failure nobody expected leaves the event's frame on the output.
class EventEnd {
public:
    explicit EventEnd(DmxInterface& dmx) : dmx_(dmx) {}
    EventEnd(const EventEnd&) = delete;
    EventEnd& operator=(const EventEnd&) = delete;
    ~EventEnd() { dmx_.EndOfEvent(); }

private:
    DmxInterface& dmx_;
};

}  // namespace

void EventEntry::Run(const std::function<void()>& event) {
    std::optional<std::string> failure;
    {
        EventEnd end(dmx_);
        try {
            event();
        } catch (const EventError& e) {
            failure = e.what();
        }
    }
    // The box waits for the operator: the event's frame goes out before it.
    if (failure) host_.ShowError(*failure);
}

}  // namespace lumiroute
