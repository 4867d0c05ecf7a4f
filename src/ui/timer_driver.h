// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drives the timer scheduler from one precise single-shot QTimer aimed at the next due
// tick; every tick enters the logic through the event entry. Its milliseconds count on
// the steady clock, so a due time can be handed to an output's thread as it is.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

#include "controls/timer_scheduler.h"
#include "dmx/dmx_interface.h"
#include "panel/main_window.h"
#include "ui/control_widgets.h"

namespace lumiroute::ui {

class TimerDriver : public QObject {
public:
    TimerDriver(MainWindow& window, InputFn input);

    // When `timer` ticks next on the steady clock; nothing while it will not tick.
    std::optional<DmxTime> DueOf(const Timer& timer) const;
    // The steady clock's time of the scheduler's 0 ms.
    DmxTime Origin() const { return origin_; }
    // The scheduler's scale, finer: ms since the origin, to the nanosecond.
    double NowExact() const;
    // A time of the scheduler's scale (ms, finer than whole) on the steady clock.
    DmxTime OnSteadyClock(double ms) const;

private:
    TimerScheduler::Millis Now() const;
    void Aim();
    void Fire();

    InputFn input_;
    const DmxTime origin_ = std::chrono::steady_clock::now();
    QTimer wake_;
    TimerScheduler scheduler_;
};

}  // namespace lumiroute::ui
