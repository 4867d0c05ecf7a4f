// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "dmx/dmx_interface.h"

namespace lumiroute {

// Backend that drives nothing: it keeps the levels so the program runs without
// hardware and so tests can read back what the program last set.
class MemoryDmx : public DmxInterface {
public:
    int DmxOpen(int port) override;
    void DmxClose() override;
    void DmxSetChannel(int channel, int value) override;

    // Level of channel 1..480; 0 for any other channel number.
    int Channel(int channel) const;
    bool IsOpen() const { return open_; }

private:
    std::array<int, kDmxChannels> levels_{};
    bool open_ = false;
};

}  // namespace lumiroute
