// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/slot_addressing.h"

#include <string>
#include <vector>

#include "controls/errors.h"
#include "panel/main_window.h"

namespace lumiroute {

AddressControls AddressControls::Of(const MainWindow& w) {
    AddressControls c;
    for (int k = 1; k <= kSlots; ++k) {
        c.AdrSc[k - 1] = &w.Get<SpinEdit>("AdrSc" + std::to_string(k));
        c.LabelVBAdr[k - 1] = &w.Get<Control>("LabelVBAdr" + std::to_string(k));
    }
    return c;
}

void SlotAddressing::ReadStartAddresses() {
    for (int k = 1; k <= kSlots; ++k) output_.PlaceSlot(k, AdrSc(k).Value());
}

void SlotAddressing::Bind() {
    for (int k = 1; k <= kSlots; ++k) AdrSc(k).OnChange = [this, k] { ChangeAdr(k); };
}

void SlotAddressing::ChangeAdr(int k) {
    SpinEdit& self = AdrSc(k);
    // A slot that the operator (or a nested correction) set is no longer "pushed".
    // Slot 1 is never pushed and keeps its colour.
    if (k > 1) self.SetTextColor("clBlack");

    const long long v = self.Value();
    SpinEdit* next = k < kSlots ? &AdrSc(k + 1) : nullptr;
    const long long n = next ? next->Value() : 0;
    const long long lowest = k > 1 ? AdrSc(k - 1).Value() + kChannelsPerScanner : 1;

    if (next && n < v + kChannelsPerScanner) {
        next->SetValue(v + kChannelsPerScanner);
        next->SetTextColor("clRed");
        host_.Beep();
    } else if (v < lowest) {
        self.SetValue(lowest);
        host_.Beep();
    }

    // Read again: a self-correction has replaced the text. A typed number beyond 16 bits
    // stops here and leaves the slot as it was; leaving the field limits it and comes back.
    const long long old_start = output_.StartAdr(k);
    output_.PlaceSlot(k, self.Value());
    controls_.LabelVBAdr[k - 1]->SetCaption(std::to_string(output_.StartAdr(k)) + " - " +
                                            std::to_string(output_.EndAdr(k)));

    if (k == 1)
        MoveDrivenScanner(old_start);
    else if (output_.Follows(k))
        MoveFollower(k, old_start);
}

void SlotAddressing::MoveDrivenScanner(long long old_start) {
    const long long start = output_.StartAdr(1);
    const long long end = start + kChannelsPerScanner - 1;
    // Every channel the move touches must lie in the buffer; checking the last one
    // before writing anything keeps the buffer and the output as they were when a typed
    // address reaches beyond the universe.
    CheckRange(end, 1, kDmxChannels);
    // Below the scanner nothing is driven any more.
    for (long long c = 1; c < start; ++c) output_.Buffer(c) = 0;
    // Nor where it stood: the scanner's old channels above its new range would otherwise
    // keep a full copy of its values, sent in every frame, driving whatever fixture is
    // patched there.
    const std::vector<int> left_behind = output_.ClearLeftBehind(1, old_start);
    for (int k = 0; k < kChannelsPerScanner; ++k) output_.Buffer(start + k) = output_.LiveValues[k];
    output_.SendFrame();
    // The frame ends at the new range; the channels above it go dark explicitly.
    for (int c : left_behind) output_.SendUnbuffered(c, 0);
}

void SlotAddressing::MoveFollower(int k, long long old_start) {
    // As slot 1 moves: nothing written unless the whole new range is in the buffer.
    CheckRange(output_.StartAdr(k), 1, kDmxChannels);
    CheckRange(output_.StartAdr(k) + kChannelsPerScanner - 1, 1, kDmxChannels);
    const std::vector<int> left_behind = output_.ClearLeftBehind(k, old_start);
    // The frame writes the follower at its new place.
    output_.SendFrame();
    for (int c : left_behind) output_.SendUnbuffered(c, 0);
}

}  // namespace lumiroute
