// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

// The DMX interface library as the program sees it: the three operations of the
// printer-port library plus the end-of-event signal that lets a network backend send
// one complete frame per event.
//
// Contract for every backend:
//  - DmxOpen(port) with port 1..3 returns exactly 1 when the output is ready; any
//    other value is a failure. Opening twice is harmless.
//  - DmxClose() is harmless when already closed or never opened.
//  - DmxSetChannel(channel, value) takes channel 1..480 and value 0..255; it is
//    harmless whether or not the output is open, and out-of-range arguments are
//    ignored. A value stays in force until the channel is set again.
//  - EndOfEvent() is called once after every user event or timer tick; backends
//    that batch (the network ones) send what changed then. It never blocks.
//  - HoldNextFrame(due, levels) tells what the next timer tick will leave on channels
//    1..levels.size(), and when that tick is due, before it runs. A backend with a
//    thread of its own may put that frame on the wire at `due`, whenever the tick
//    itself gets to run. The next event settles it: its first DmxSetChannel or its
//    EndOfEvent drops the held frame when it comes before `due` (the event's own
//    frame is what counts then), and finds it sent, or sends it first, when it comes
//    later. DmxClose drops it. Backends that send inline ignore it.
namespace lumiroute {

inline constexpr int kDmxChannels = 480;

// The clock every backend's thread sleeps on.
using DmxTime = std::chrono::steady_clock::time_point;

class DmxInterface {
public:
    virtual ~DmxInterface() = default;
    virtual int DmxOpen(int port) = 0;
    virtual void DmxClose() = 0;
    virtual void DmxSetChannel(int channel, int value) = 0;
    virtual void EndOfEvent() {}
    virtual void HoldNextFrame(DmxTime /*due*/, std::span<const std::uint8_t> /*levels*/) {}
};

}  // namespace lumiroute
