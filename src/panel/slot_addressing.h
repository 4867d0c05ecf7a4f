#pragma once

// The start addresses of the eight scanner slots. The slots stay in ascending order at
// least 8 channels apart: raising one pushes the next, lowering one below its lower
// neighbour's range is corrected. Only slot 1 reaches the output.

#include "panel/live_output.h"
#include "controls/host.h"

namespace lumiroute {

class SlotAddressing {
public:
    SlotAddressing(MainWindow& window, LiveOutput& output, Host& host)
        : window_(window), output_(output), host_(host) {}

    // Start-up: StartAdr and EndAdr from the spin edits; labels and buffer untouched.
    void ReadStartAddresses();

    // Hooks ChangeAdr1..ChangeAdr8 onto the spin edits' OnChange.
    void Bind();

    // The spin edits' change handlers. Setting a neighbour's value from here runs that
    // neighbour's handler nested, before the setting call returns.
    void ChangeAdr1() { ChangeAdr(1); }
    void ChangeAdr2() { ChangeAdr(2); }
    void ChangeAdr3() { ChangeAdr(3); }
    void ChangeAdr4() { ChangeAdr(4); }
    void ChangeAdr5() { ChangeAdr(5); }
    void ChangeAdr6() { ChangeAdr(6); }
    void ChangeAdr7() { ChangeAdr(7); }
    void ChangeAdr8() { ChangeAdr(8); }

private:
    void ChangeAdr(int k);
    // Slot 1's eight channels to its new place in the buffer, then the frame.
    void MoveDrivenScanner();

    MainWindow& window_;
    LiveOutput& output_;
    Host& host_;
};

}  // namespace lumiroute
