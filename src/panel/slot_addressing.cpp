#include "panel/slot_addressing.h"

#include <string>

#include "controls/errors.h"

namespace lumiroute {

namespace {

constexpr int kScannerChannels = 8;
constexpr long long kMaxAddress = 65535;  // addresses are 16-bit

}  // namespace

void SlotAddressing::ReadStartAddresses() {
    for (int k = 1; k <= kSlots; ++k) {
        const long long start = CheckRange(window_.AdrSc(k).Value(), 0, kMaxAddress);
        output_.StartAdr[k] = static_cast<std::uint16_t>(start);
        output_.EndAdr[k] = static_cast<std::uint16_t>(CheckRange(start + 7, 0, kMaxAddress));
    }
}

void SlotAddressing::Bind() {
    for (int k = 1; k <= kSlots; ++k) window_.AdrSc(k).OnChange = [this, k] { ChangeAdr(k); };
}

void SlotAddressing::ChangeAdr(int k) {
    SpinEdit& self = window_.AdrSc(k);
    // A slot that the operator (or a nested correction) set is no longer "pushed".
    // Slot 1 is never pushed and keeps its colour.
    if (k > 1) self.SetTextColor("clBlack");

    const long long v = self.Value();
    SpinEdit* next = k < kSlots ? &window_.AdrSc(k + 1) : nullptr;
    const long long n = next ? next->Value() : 0;
    const long long lowest = k > 1 ? window_.AdrSc(k - 1).Value() + kScannerChannels : 1;

    if (next && n < v + kScannerChannels) {
        next->SetValue(v + kScannerChannels);
        next->SetTextColor("clRed");
        host_.Beep();
    } else if (v < lowest) {
        self.SetValue(lowest);
        host_.Beep();
    }

    // Read again: a self-correction has replaced the text. A typed number beyond 16 bits
    // stops here and leaves the slot as it was; leaving the field limits it and comes back.
    const long long start = CheckRange(self.Value(), 0, kMaxAddress);
    output_.StartAdr[k] = static_cast<std::uint16_t>(start);
    output_.EndAdr[k] = static_cast<std::uint16_t>(CheckRange(start + 7, 0, kMaxAddress));
    window_.LabelVBAdr(k).SetCaption(std::to_string(output_.StartAdr[k]) + " - " +
                                     std::to_string(output_.EndAdr[k]));

    if (k == 1) MoveDrivenScanner();
}

void SlotAddressing::MoveDrivenScanner() {
    const long long start = output_.StartAdr[1];
    // Every channel the move touches must lie in the buffer; checking the last one
    // before writing anything keeps the buffer and the output as they were when a typed
    // address reaches beyond the universe.
    CheckRange(start + kScannerChannels - 1, 1, kDmxChannels);
    // Below the scanner nothing is driven any more; above its end the buffer keeps what
    // it holds, which is never sent and is cleared by a later move past it.
    for (long long c = 1; c < start; ++c) output_.Buffer(c) = 0;
    for (int k = 0; k < kScannerChannels; ++k) output_.Buffer(start + k) = output_.LiveValues[k];
    output_.SendFrame();
}

}  // namespace lumiroute
