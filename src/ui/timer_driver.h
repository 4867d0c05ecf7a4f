#pragma once

// Runs each enabled timer model on a precise QTimer; every tick enters the logic
// through the event entry.

#include <QObject>
#include <QTimer>
#include <map>

#include "panel/main_window.h"
#include "ui/control_widgets.h"

namespace lumiroute::ui {

class TimerDriver : public QObject {
public:
    TimerDriver(MainWindow& window, InputFn input);

private:
    void Restart(Timer& timer);
    InputFn input_;
    std::map<Timer*, QTimer*> timers_;
};

}  // namespace lumiroute::ui
