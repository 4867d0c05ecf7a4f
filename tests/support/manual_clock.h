// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include "controls/controls.h"
#include "controls/timer_scheduler.h"

namespace lumiroute::testing {

// Drives timer models without sleeping: Advance(ms) runs the ticks that fall due, in
// order of their due time, on the calling thread, with Now() at each tick's due time.
// `run_tick` wraps each tick (for example in the program's event entry). A handler may
// call Advance itself, as a modal dialog's event loop would let time pass.
class ManualClock {
public:
    ManualClock();

    std::function<void(const std::function<void()>&)> run_tick;

    void Attach(Timer& timer) { scheduler_.Attach(timer); }
    void Advance(long long ms);
    long long Now() const { return now_; }
    std::optional<long long> DueOf(const Timer& timer) const { return scheduler_.DueOf(timer); }

private:
    long long now_ = 0;
    TimerScheduler scheduler_;
};

}  // namespace lumiroute::testing
