// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Decides when each attached timer is due. Time is plain milliseconds on whatever
// monotonic scale the caller keeps (a QElapsedTimer, or a test's manual clock); the
// scheduler never reads a clock itself, so one set of rules serves the program and
// its tests alike.
//
// - Enabling, or a new interval while enabled, counts anew from now.
// - Setting the interval a timer already has lets the count run on.
// - An interval of 0 or less never fires.
// - A periodic tick is due one interval after the previous tick's due time, and an
//   interval set (or the timer enabled again) inside the timer's own tick counts from
//   that tick's due time: however long handlers take, the grid does not drift.
// - A tick that falls due while the same timer's handler is still running (from a
//   nested event loop, such as a modal dialog the handler opened) is dropped; other
//   timers tick on.
// - A tick that runs a whole interval or more behind its due time (the machine was
//   suspended, the process stalled) stands for everything missed: it fires once, and
//   the next tick is due at the first point of its grid after the time it ran. Late
//   ticks never come in a burst, and lateness never moves the grid.
// - A due time set on the timer (Timer::SetDueAt) aims its next tick there, whatever
//   enabling or a new interval would have counted, as long as it is enabled with an
//   interval above 0; a time already past ticks at the next RunDue. That tick spends
//   it: the ticks after it keep the interval from its due time, as after any tick,
//   until another time is set. Setting the time it already has changes nothing;
//   clearing one that has not ticked yet counts anew, as a new interval does. The
//   scheduler keeps whole milliseconds: a caller with a finer time rounds it up, so
//   that the tick never runs before it. A due time is a due time like any other: a
//   tie with another timer's tick goes by the order the timers were attached.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "controls/controls.h"

namespace lumiroute {

class TimerScheduler {
public:
    using Millis = std::int64_t;
    // Runs one tick; the program passes its event entry here.
    using RunTick = std::function<void(const std::function<void()>&)>;

    // `now` tells the time when a model changes outside RunDue.
    explicit TimerScheduler(std::function<Millis()> now);
    // Releases the attached timers' observers; the timers must still exist.
    ~TimerScheduler();
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;

    // Takes over the timer's observer.
    void Attach(Timer& timer);

    std::optional<Millis> NextDue() const;
    // When `timer` (attached) ticks next; nothing while it will not tick.
    std::optional<Millis> DueOf(const Timer& timer) const;
    // Runs every tick due at or before `now`, earliest first (ties in the order the
    // timers were attached), each through `run_tick` when one is given.
    void RunDue(Millis now, const RunTick& run_tick);

    // Called whenever NextDue may have changed, also just before a tick runs, so that
    // a driver can aim its one wake-up before the handler opens a nested event loop.
    std::function<void()> on_reschedule;

private:
    struct Entry {
        Timer* timer = nullptr;
        bool active = false;  // enabled with an interval above 0, as last seen
        int interval = 0;
        std::optional<Millis> due;
        bool running = false;
        Millis tick_due = 0;           // due time of the tick being run
        std::optional<Millis> due_at;  // the timer's due time, as last seen
        bool due_at_spent = false;     // its tick has come
    };
    void ModelChanged(std::size_t index);
    std::optional<std::size_t> EarliestDueBy(Millis now) const;
    void Rescheduled();
    // `from` plus whole intervals: the first such point after now.
    Millis NextOnGrid(Millis from, int interval) const;

    std::function<Millis()> now_;
    std::vector<Entry> entries_;
    std::optional<std::size_t> current_;  // the innermost tick being run
};

}  // namespace lumiroute
