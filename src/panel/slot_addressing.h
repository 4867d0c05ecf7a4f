// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The start addresses of the eight scanner slots. The slots stay in ascending order at
// least 8 channels apart: raising one pushes the next, lowering one below its lower
// neighbour's range is corrected. Only slot 1 reaches the output.

#include <array>

#include "controls/controls.h"
#include "controls/host.h"
#include "panel/live_output.h"

namespace lumiroute {

struct AddressControls {
    std::array<SpinEdit*, kSlots> AdrSc{};      // AdrSc1 .. AdrSc8
    std::array<Control*, kSlots> LabelVBAdr{};  // the slots' channel ranges

    static AddressControls Of(const MainWindow& window);
};

class SlotAddressing {
public:
    SlotAddressing(AddressControls controls, LiveOutput& output, Host& host)
        : controls_(controls), output_(output), host_(host) {}

    // Start-up: StartAdr and EndAdr from the spin edits; labels and buffer untouched.
    void ReadStartAddresses();

    // Hooks ChangeAdr1..ChangeAdr8 onto the spin edits' OnChange.
    void Bind();

    // ChangeAdr1 .. ChangeAdr8, the spin edits' change handlers. Setting a neighbour's
    // value from here runs that neighbour's handler nested, before the setting call
    // returns.
    void ChangeAdr(int k);

private:
    SpinEdit& AdrSc(int k) const { return *controls_.AdrSc.at(k - 1); }
    // Slot 1's eight channels from `old_start` to their new place in the buffer, then
    // the frame.
    void MoveDrivenScanner(long long old_start);
    // A follower of slot 1 moves with its address as slot 1 does.
    void MoveFollower(int k, long long old_start);

    AddressControls controls_;
    LiveOutput& output_;
    Host& host_;
};

}  // namespace lumiroute
