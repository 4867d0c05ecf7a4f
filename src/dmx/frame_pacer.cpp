// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/frame_pacer.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>

#include "base/thread_scheduling.h"

namespace lumiroute {

FramePacer::FramePacer(const PacerClock& clock, FrameSink sink) : clock_(clock), sink_(std::move(sink)) {}

void FramePacer::SetChannel(int channel, int value) {
    if (holding_) Settle();
    if (channel < 1 || channel > kDmxChannels || value < 0 || value > 255) return;
    working_[channel - 1] = static_cast<std::uint8_t>(value);
}

void FramePacer::Open() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            open_ = true;
            opened_at_ = clock_.Now();
        }
    }
    force_ = true;
}

void FramePacer::Close() {
    // A step due before the close has its place on the wire before the silence.
    if (holding_) Settle();
    std::lock_guard lock(mutex_);
    open_ = false;
    pending_ = false;
    retry_at_ = time_point::min();
}

Universe FramePacer::LastFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

bool FramePacer::EndOfEvent() {
    if (holding_) Settle();
    // Compare with the last snapshot rather than tracking writes, so an event that
    // sets a channel and puts it back sends nothing.
    if (working_ == handed_ && !force_) return false;
    force_ = false;
    handed_ = working_;

    std::lock_guard lock(mutex_);
    frame_ = working_;
    // While closed the snapshot still becomes the frame after the next open.
    if (!open_) return false;
    const bool was_pending = pending_;
    ChangeLocked(clock_.Now());
    // A frame that was already waiting has its wake-up booked; during a burst this
    // spares the runner a wake per event.
    return pending_ && !was_pending;
}

bool FramePacer::Hold(time_point due, std::span<const std::uint8_t> levels) {
    if (holding_) Settle();
    Universe frame = working_;
    std::copy_n(levels.begin(), std::min<std::size_t>(levels.size(), kDmxChannels), frame.begin());
    // A tick that changes nothing on the wire has nothing to send ahead.
    if (frame == handed_) return false;
    std::lock_guard lock(mutex_);
    if (!open_) return false;
    held_ = frame;
    held_due_ = due;
    holding_ = true;
    return true;
}

void FramePacer::Settle() {
    holding_ = false;
    std::lock_guard lock(mutex_);
    if (held_) {
        const auto now = clock_.Now();
        if (!open_ || now < held_due_) {
            // The event came before the tick was due: what it does supersedes the tick.
            held_.reset();
            return;
        }
        // Due, and Poll has not got to it yet: it is what the wire shows from its due
        // time, so it goes ahead of whatever this event changes.
        frame_ = *held_;
        held_.reset();
        ChangeLocked(now);
    } else if (!held_out_) {
        return;
    }
    held_out_ = false;
    // The step is on the wire: it is what this event changes, and what its frame is
    // compared with. An event that comes before the late tick itself, and touches
    // nothing, must not take the wire back to the step before.
    working_ = frame_;
    handed_ = frame_;
}

void FramePacer::ChangeLocked(time_point now) {
    pending_ = true;
    if (now >= last_change_ + kMinFrameInterval && now >= retry_at_) SendLocked(now, true);
}

FramePacer::time_point FramePacer::Poll() {
    std::lock_guard lock(mutex_);
    const auto now = clock_.Now();
    if (open_ && held_ && now >= HeldReleaseLocked()) {
        // It carries everything a waiting change frame would, and the next tick on top.
        frame_ = *held_;
        held_.reset();
        held_out_ = true;
        ChangeLocked(now);
    } else if (open_ && now >= NextWakeLocked()) {
        SendLocked(now, pending_);
    }
    return NextWakeLocked();
}

FramePacer::time_point FramePacer::NextWake() const {
    std::lock_guard lock(mutex_);
    return NextWakeLocked();
}

FramePacer::time_point FramePacer::NextWakeLocked() const {
    if (!open_) return time_point::max();
    const time_point due =
        pending_ ? last_change_ + kMinFrameInterval : std::max(last_send_, opened_at_) + kKeepAliveInterval;
    const time_point wake = std::max(due, retry_at_);
    return held_ ? std::min(wake, HeldReleaseLocked()) : wake;
}

FramePacer::time_point FramePacer::HeldReleaseLocked() const {
    return std::max({held_due_, last_change_ + kMinFrameInterval, retry_at_});
}

void FramePacer::SendLocked(time_point now, bool change) {
    if (sink_(frame_) == Handoff::WouldBlock) {
        // Nothing counts as sent: a change stays pending, a keep-alive stays due.
        retry_at_ = now + kRetryInterval;
        return;
    }
    retry_at_ = time_point::min();
    last_send_ = now;
    if (change) {
        last_change_ = now;
        pending_ = false;
    }
}

PacerThread::PacerThread(FramePacer& pacer, const PacerClock& clock, std::ostream* report,
                         std::chrono::milliseconds max_sleep)
    : pacer_(pacer), clock_(clock), report_(report), max_sleep_(max_sleep), thread_([this] { Run(); }) {}

PacerThread::~PacerThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void PacerThread::Wake() {
    {
        std::lock_guard lock(mutex_);
        wake_ = true;
    }
    cv_.notify_all();
}

void PacerThread::Run() {
    // Before anything is due: a Close or a frame waits at most for RealtimeKit's bounded answer.
    const SchedulingOutcome scheduling = RaiseOutputThread(SchedulingRequests::ForThisThread());
    if (report_) *report_ << scheduling.line + "\n" << std::flush;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Cleared before polling, so a Wake that lands while we poll is not lost.
        wake_ = false;
        lock.unlock();
        const auto next = pacer_.Poll();
        const auto now = clock_.Now();
        // An absolute deadline: preempted between its poll and its sleep, the thread
        // still wakes when the frame is due rather than that much later.
        const auto until = next - now > max_sleep_ ? now + max_sleep_ : next;
        const auto deadline = clock_.OnSteadyClock(until, now);
        lock.lock();
        cv_.wait_until(lock, deadline, [this] { return stop_ || wake_; });
    }
}

}  // namespace lumiroute
