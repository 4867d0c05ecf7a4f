#include "shell/event_entry.h"

#include "controls/errors.h"

namespace lumiroute {

void EventEntry::Run(const std::function<void()>& event) {
    try {
        event();
    } catch (const RangeError& e) {
        dmx_.EndOfEvent();
        host_.ShowError(e.what());
        return;
    } catch (const FileError& e) {
        dmx_.EndOfEvent();
        host_.ShowError(e.what());
        return;
    }
    dmx_.EndOfEvent();
}

}  // namespace lumiroute
