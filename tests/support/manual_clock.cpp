#include "manual_clock.h"

namespace lumiroute::testing {

void ManualClock::Attach(Timer& timer) {
    timer.observer = [this](Timer& t) { Restart(t); };
    Restart(timer);
}

void ManualClock::Restart(Timer& timer) {
    if (timer.Enabled() && timer.Interval() > 0)
        due_[&timer] = now_ + timer.Interval();
    else
        due_.erase(&timer);
}

void ManualClock::Advance(long long ms) {
    const long long target = now_ + ms;
    for (int guard = 0; guard < 1'000'000; ++guard) {
        Timer* next = nullptr;
        long long when = target + 1;
        for (auto& [timer, due] : due_)
            if (due < when) next = timer, when = due;
        if (!next) break;
        now_ = when;
        due_[next] = when + next->Interval();  // a handler that restarts the timer overrides this
        auto tick = [next] { next->Tick(); };
        if (run_tick) run_tick(tick); else tick();
    }
    now_ = target;
}

}  // namespace lumiroute::testing
