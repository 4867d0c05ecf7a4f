// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/timer_driver.h"

#include <algorithm>
#include <limits>

namespace lumiroute::ui {

TimerDriver::TimerDriver(MainWindow& window, InputFn input)
    : input_(std::move(input)), scheduler_([this] { return Now(); }) {
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, [this] { Fire(); });
    scheduler_.on_reschedule = [this] { Aim(); };
    for (const auto& t : window.Timers()) scheduler_.Attach(*t);
}

TimerScheduler::Millis TimerDriver::Now() const {
    // Whole milliseconds, rounded down: a tick never runs before its due time on the
    // steady clock, where an output may be sending it at that very moment.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin_).count();
}

std::optional<DmxTime> TimerDriver::DueOf(const Timer& timer) const {
    const auto due = scheduler_.DueOf(timer);
    if (!due) return std::nullopt;
    return origin_ + std::chrono::milliseconds(*due);
}

double TimerDriver::NowExact() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_).count();
}

DmxTime TimerDriver::OnSteadyClock(double ms) const {
    return origin_ +
           std::chrono::round<std::chrono::steady_clock::duration>(std::chrono::duration<double, std::milli>(ms));
}

void TimerDriver::Aim() {
    const auto due = scheduler_.NextDue();
    if (!due) {
        wake_.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(*due - Now(), 0, std::numeric_limits<int>::max());
    wake_.start(static_cast<int>(wait));
}

void TimerDriver::Fire() {
    scheduler_.RunDue(Now(), input_);
    Aim();
}

}  // namespace lumiroute::ui
