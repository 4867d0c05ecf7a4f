#pragma once

// The start addresses of the eight scanner slots.

#include "output/live_output.h"
#include "shell/host.h"

namespace lumiroute {

class SlotAddressing {
public:
    SlotAddressing(MainWindow& window, LiveOutput& output, Host& host)
        : window_(window), output_(output), host_(host) {}

    // Start-up: StartAdr and EndAdr from the spin edits; labels and buffer untouched.
    void ReadStartAddresses();

private:
    MainWindow& window_;
    LiveOutput& output_;
    [[maybe_unused]] Host& host_;
};

}  // namespace lumiroute
