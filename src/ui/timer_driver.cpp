#include "ui/timer_driver.h"

#include <algorithm>
#include <limits>

namespace lumiroute::ui {

TimerDriver::TimerDriver(MainWindow& window, InputFn input)
    : input_(std::move(input)), scheduler_([this] { return clock_.elapsed(); }) {
    clock_.start();
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, [this] { Fire(); });
    scheduler_.on_reschedule = [this] { Aim(); };
    for (const auto& t : window.Timers()) scheduler_.Attach(*t);
}

void TimerDriver::Aim() {
    const auto due = scheduler_.NextDue();
    if (!due) {
        wake_.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(*due - clock_.elapsed(), 0, std::numeric_limits<int>::max());
    wake_.start(static_cast<int>(wait));
}

void TimerDriver::Fire() {
    scheduler_.RunDue(clock_.elapsed(), input_);
    Aim();
}

}  // namespace lumiroute::ui
