#include "ui/timer_driver.h"

namespace lumiroute::ui {

TimerDriver::TimerDriver(MainWindow& window, InputFn input) : input_(std::move(input)) {
    for (const auto& t : window.Timers()) {
        Timer* model = t.get();
        auto* qt = new QTimer(this);
        qt->setTimerType(Qt::PreciseTimer);
        connect(qt, &QTimer::timeout, this, [this, model] { input_([model] { model->Tick(); }); });
        timers_[model] = qt;
        model->observer = [this](Timer& changed) { Restart(changed); };
        Restart(*model);
    }
}

void TimerDriver::Restart(Timer& timer) {
    QTimer* qt = timers_.at(&timer);
    // Enabling or a new interval starts the count anew.
    if (timer.Enabled() && timer.Interval() > 0)
        qt->start(timer.Interval());
    else
        qt->stop();
}

}  // namespace lumiroute::ui
