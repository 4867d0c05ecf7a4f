#pragma once

#include <functional>
#include <map>

#include "controls/controls.h"

namespace lumiroute::testing {

// Drives timer models without sleeping: Advance(ms) runs the ticks that fall due, in
// order of their due time, on the calling thread. `run_tick` wraps each tick (for
// example in the program's event entry).
class ManualClock {
public:
    std::function<void(const std::function<void()>&)> run_tick;

    void Attach(Timer& timer);
    void Advance(long long ms);
    long long Now() const { return now_; }

private:
    void Restart(Timer& timer);
    long long now_ = 0;
    std::map<Timer*, long long> due_;
};

}  // namespace lumiroute::testing
