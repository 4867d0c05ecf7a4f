#pragma once

// Drives the timer scheduler from one precise single-shot QTimer aimed at the next due
// tick; every tick enters the logic through the event entry.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "controls/timer_scheduler.h"
#include "panel/main_window.h"
#include "ui/control_widgets.h"

namespace lumiroute::ui {

class TimerDriver : public QObject {
public:
    TimerDriver(MainWindow& window, InputFn input);

private:
    void Aim();
    void Fire();

    InputFn input_;
    QElapsedTimer clock_;
    QTimer wake_;
    TimerScheduler scheduler_;
};

}  // namespace lumiroute::ui
