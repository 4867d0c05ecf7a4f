// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "dmx/dmx_interface.h"
#include "dmx/universe.h"

namespace lumiroute {

// Time as the pacer sees it; tests pass a clock they move by hand.
class PacerClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~PacerClock() = default;
    virtual time_point Now() const = 0;
    // Where `t` of this clock falls on the steady clock, given `now` just read from it:
    // the deadline a sleeping thread waits for.
    virtual std::chrono::steady_clock::time_point OnSteadyClock(time_point t, time_point now) const {
        return std::chrono::steady_clock::now() + (t - now);
    }
};

class SteadyPacerClock : public PacerClock {
public:
    time_point Now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::steady_clock::time_point OnSteadyClock(time_point t, time_point) const override { return t; }
};

// What a sink did with a frame. Taken covers a frame the transport dropped for good (no
// route, node gone): the next frame or keep-alive is the retry. WouldBlock means the
// transport's buffer is full for now; the frame stays due and the pacer's thread tries
// it again shortly, so a change is never lost to a busy socket.
enum class Handoff { Taken, WouldBlock };

// Receives every frame the pacer lets out, change or keep-alive alike. It runs with the
// pacer's lock held (that is what makes Close final), so it must not block and must not
// call back into the pacer: encode, number, hand to a non-blocking send, return.
using FrameSink = std::function<Handoff(const Universe&)>;

// Decides when a network backend puts its universe on the wire. Protocol-free: the
// backend wraps encoding, sequence numbers and transport in the sink.
//
//  - Only whole frames as they stood at the end of an event go out, and only events
//    that changed the universe since the last snapshot produce one; an Open makes the
//    next event's frame go out even when unchanged, so a node that was not listening
//    gets the whole state at once.
//  - Change frames leave at most once per kMinFrameInterval; a change that comes
//    sooner waits, and later changes fold into it, so the last state always goes out.
//  - While open and idle, the last frame is repeated kKeepAliveInterval after the last
//    frame of any kind. Keep-alives do not count against the rate limit, so one that
//    just went out never holds a change back.
//  - A frame the sink could not take without blocking stays due and is tried again
//    kRetryInterval later from Poll, carrying whatever the latest event left.
//  - Closed means silent; events while closed still update the frame that goes out
//    after the next open.
//  - A held frame (the next timer tick's, known ahead) leaves at its due time, or as
//    soon after as the rate limit allows, from Poll: the tick's time on the wire does
//    not wait for the caller's thread. It counts as a change frame, so it never beats
//    the rate limit: with steps shorter than kMinFrameInterval the wire carries the
//    latest state 44 times a second, as it does for any burst of changes. The next
//    event settles it (first SetChannel, or EndOfEvent): before its due time the event
//    supersedes it and it is dropped; after, the frame went out or goes out first, and
//    the event's own frame is compared with it, so the tick that it stood for sends
//    nothing more when it finally runs, and a tick that came out otherwise corrects it.
//
// SetChannel, Open, Close and EndOfEvent come from one thread (the caller's). Poll may
// come from any thread; it is how paced frames and keep-alives leave. The pacer owns
// no thread: PacerThread runs Poll in production, tests call it on a manual clock.
class FramePacer {
public:
    using time_point = PacerClock::time_point;

    // 44 frames a second: a full 512-slot DMX line cannot refresh faster, so nodes
    // gain nothing from more.
    static constexpr std::chrono::microseconds kMinFrameInterval{22727};
    // Nodes drop to their own fallback when a universe falls silent.
    static constexpr std::chrono::milliseconds kKeepAliveInterval{1000};
    // A full socket buffer drains within a packet time or two on any live network.
    static constexpr std::chrono::milliseconds kRetryInterval{1};

    FramePacer(const PacerClock& clock, FrameSink sink);

    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // channel 1..480, value 0..255; anything else is ignored. Harmless while closed.
    void SetChannel(int channel, int value);
    // Opening twice is harmless (it only forces the next event's frame again).
    void Open();
    // Once this returns, the sink is not called again until the next Open.
    void Close();
    // What the next frame or keep-alive would carry: the universe as it stood at the
    // end of the latest event, sent or not. For a protocol's goodbye after Close.
    Universe LastFrame() const;
    // Sends at once when the rate limit allows. Returns true when this event left a
    // frame waiting for Poll that was not waiting before: time to wake the runner.
    bool EndOfEvent();
    // The next tick's frame: the universe as the latest event left it with channels
    // 1..levels.size() set to `levels`, due at `due`. Replaces a frame held before.
    // Returns true when the runner must wake for it.
    bool Hold(time_point due, std::span<const std::uint8_t> levels);

    // Sends whatever is due now; returns when Poll next has work, or
    // time_point::max() when nothing is scheduled (closed).
    time_point Poll();
    time_point NextWake() const;

private:
    void SendLocked(time_point now, bool change);
    time_point NextWakeLocked() const;
    // When the held frame may leave: its due time, unless the rate limit or a full
    // socket says later.
    time_point HeldReleaseLocked() const;
    // An event has begun to change the output, or has ended: the held frame goes or is
    // dropped, by its due time.
    void Settle();
    // A change frame carrying `frame` is due; sends it when the rate limit allows.
    void ChangeLocked(time_point now);

    const PacerClock& clock_;
    const FrameSink sink_;

    // Caller thread only.
    Universe working_{};
    Universe handed_{};     // last snapshot taken at the end of an event
    bool force_ = false;    // an Open: the next event's frame goes out, changed or not
    bool holding_ = false;  // a held frame that no event has settled yet

    mutable std::mutex mutex_;
    // Guarded by mutex_.
    Universe frame_{};  // what the next frame or keep-alive carries
    bool open_ = false;
    bool pending_ = false;  // a change frame is waiting for the rate limit
    time_point last_change_ = time_point::min();
    time_point last_send_ = time_point::min();
    time_point opened_at_ = time_point::min();
    time_point retry_at_ = time_point::min();  // the sink would have blocked: not before
    std::optional<Universe> held_;             // the next tick's frame, not yet out
    time_point held_due_{};
    bool held_out_ = false;  // Poll let the held frame out: frame_ carries it
};

// Runs a pacer's Poll on a thread of its own, sleeping until the next frame is due or
// Wake is called. Every sleep is bounded, so a missed wake costs at most `max_sleep`
// (tests make it long, so that a missed wake shows). The thread first raises its own
// scheduling (thread_scheduling.h) and writes one line to `report` (unless null) on
// what it got.
class PacerThread {
public:
    static constexpr std::chrono::milliseconds kMaxSleep{1000};

    PacerThread(FramePacer& pacer, const PacerClock& clock, std::ostream* report,
                std::chrono::milliseconds max_sleep = kMaxSleep);
    ~PacerThread();

    PacerThread(const PacerThread&) = delete;
    PacerThread& operator=(const PacerThread&) = delete;

    void Wake();

private:
    void Run();

    FramePacer& pacer_;
    const PacerClock& clock_;
    std::ostream* report_;
    const std::chrono::milliseconds max_sleep_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool wake_ = false;
    bool stop_ = false;
    std::thread thread_;  // last member: starts after everything it reads exists
};

}  // namespace lumiroute
