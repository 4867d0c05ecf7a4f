// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/memory_dmx.h"

namespace lumiroute {

int MemoryDmx::DmxOpen(int port) {
    // A refused port leaves an already open output as it was, like the other backends.
    if (port < 1 || port > 3) return 0;
    open_ = true;
    return 1;
}

void MemoryDmx::DmxClose() { open_ = false; }

void MemoryDmx::DmxSetChannel(int channel, int value) {
    if (channel < 1 || channel > kDmxChannels || value < 0 || value > 255) return;
    levels_[channel - 1] = value;
}

int MemoryDmx::Channel(int channel) const {
    if (channel < 1 || channel > kDmxChannels) return 0;
    return levels_[channel - 1];
}

}  // namespace lumiroute
