#pragma once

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
namespace lumiroute {

inline constexpr int kDmxChannels = 480;

class DmxInterface {
public:
    virtual ~DmxInterface() = default;
    virtual int DmxOpen(int port) = 0;
    virtual void DmxClose() = 0;
    virtual void DmxSetChannel(int channel, int value) = 0;
    virtual void EndOfEvent() {}
};

}  // namespace lumiroute
