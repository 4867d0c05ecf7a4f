// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/timer_scheduler.h"

namespace lumiroute {

TimerScheduler::TimerScheduler(std::function<Millis()> now) : now_(std::move(now)) {}

TimerScheduler::~TimerScheduler() {
    for (Entry& e : entries_) e.timer->observer = nullptr;
}

void TimerScheduler::Attach(Timer& timer) {
    const std::size_t index = entries_.size();
    entries_.emplace_back().timer = &timer;
    timer.observer = [this, index](Timer&) { ModelChanged(index); };
    ModelChanged(index);
}

void TimerScheduler::ModelChanged(std::size_t index) {
    Entry& e = entries_[index];
    const int interval = e.timer->Interval();
    const bool active = e.timer->Enabled() && interval > 0;
    const auto due_at = e.timer->DueAt();
    const bool aim_changed = due_at != e.due_at;
    // Only a due time that is cleared before its tick leaves a count to make anew.
    const bool aim_dropped = aim_changed && e.due_at && !e.due_at_spent && !due_at;
    if (aim_changed) {
        e.due_at = due_at;
        e.due_at_spent = false;
    }
    const bool aimed = active && e.due_at && !e.due_at_spent;
    const bool restart = active && (!e.active || interval != e.interval || aim_dropped);
    const bool stop = !active && e.due;
    e.active = active;
    e.interval = interval;
    if (aimed) {
        if (e.due == e.due_at) return;
        e.due = e.due_at;
    } else if (restart) {
        // Inside its own tick the handler's time must not count, or steps that set
        // their own length would grow by it, every step.
        e.due = current_ == index ? NextOnGrid(e.tick_due, interval) : now_() + interval;
    } else if (stop) {
        e.due.reset();
    } else {
        return;
    }
    Rescheduled();
}

std::optional<TimerScheduler::Millis> TimerScheduler::NextDue() const {
    std::optional<Millis> next;
    for (const Entry& e : entries_)
        if (e.due && (!next || *e.due < *next)) next = e.due;
    return next;
}

std::optional<TimerScheduler::Millis> TimerScheduler::DueOf(const Timer& timer) const {
    for (const Entry& e : entries_)
        if (e.timer == &timer) return e.due;
    return std::nullopt;
}

TimerScheduler::Millis TimerScheduler::NextOnGrid(Millis from, int interval) const {
    const Millis due = from + interval;
    const Millis now = now_();
    if (due > now) return due;
    return due + ((now - due) / interval + 1) * interval;
}

std::optional<std::size_t> TimerScheduler::EarliestDueBy(Millis now) const {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& due = entries_[i].due;
        if (due && *due <= now && (!found || *due < *entries_[*found].due)) found = i;
    }
    return found;
}

void TimerScheduler::RunDue(Millis now, const RunTick& run_tick) {
    while (const auto index = EarliestDueBy(now)) {
        Entry& e = entries_[*index];
        const Millis due = *e.due;
        e.due = NextOnGrid(due, e.interval);
        // The tick a due time aimed comes now (or is dropped below): the rest count
        // from it.
        if (e.due_at) e.due_at_spent = true;
        if (e.running) {
            // Its handler is further up this stack, inside a nested event loop: running
            // it again would re-enter it, and queueing would fire a stale tick later.
            Rescheduled();
            continue;
        }
        e.running = true;
        e.tick_due = due;
        const auto outer = current_;
        current_ = index;
        Rescheduled();

        struct Finish {
            TimerScheduler& self;
            std::size_t index;
            std::optional<std::size_t> outer;
            ~Finish() {
                self.entries_[index].running = false;
                self.current_ = outer;
            }
        } finish{*this, *index, outer};
        Timer* timer = e.timer;
        const auto tick = [timer] { timer->Tick(); };
        if (run_tick)
            run_tick(tick);
        else
            tick();
    }
}

void TimerScheduler::Rescheduled() {
    if (on_reschedule) on_reschedule();
}

}  // namespace lumiroute
