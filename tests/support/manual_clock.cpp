// SPDX-License-Identifier: GPL-3.0-or-later
#include "manual_clock.h"

#include <algorithm>

namespace lumiroute::testing {

ManualClock::ManualClock() : scheduler_([this] { return now_; }) {}

void ManualClock::Advance(long long ms) {
    const long long target = now_ + ms;
    // Time moves from one due time to the next, so no tick ever runs late here.
    for (auto due = scheduler_.NextDue(); due && *due <= target; due = scheduler_.NextDue()) {
        now_ = std::max<long long>(now_, *due);
        scheduler_.RunDue(now_, run_tick);
    }
    // A nested Advance inside a handler may already have gone past the target.
    now_ = std::max<long long>(now_, target);
}

}  // namespace lumiroute::testing
