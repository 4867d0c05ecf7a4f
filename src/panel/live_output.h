#pragma once

// The driven scanner's eight live values, the DMX channel buffer and the operations
// through which every value reaches the output.

#include <array>
#include <cstdint>

#include "dmx/dmx_interface.h"
#include "panel/main_window.h"

namespace lumiroute {

struct LiveValuesRecord {
    std::uint8_t Pan = 0, Tilt = 0, Speed = 0, Gobo = 0, Color = 0, Shutter = 0, Rotation = 0, Effect = 0;

    // Field at channel offset k (0..7), in channel order.
    std::uint8_t& operator[](int k);
    std::uint8_t operator[](int k) const { return const_cast<LiveValuesRecord&>(*this)[k]; }
};

inline constexpr int kSlots = 8;

class LiveOutput {
public:
    LiveOutput(DmxInterface& dmx, MainWindow& window, std::uint8_t& mode_flags)
        : dmx_(dmx), window_(window), mode_flags_(mode_flags) {}

    LiveValuesRecord LiveValues;
    // Indexed by DMX channel 1..480; element 0 is unused.
    std::array<std::uint8_t, kDmxChannels + 1> DmxBuffer{};
    // Indexed by slot 1..8; element 0 is unused.
    std::array<std::uint16_t, kSlots + 1> StartAdr{};
    std::array<std::uint16_t, kSlots + 1> EndAdr{};

    // Range-checked access to DmxBuffer (a range error outside 1..480).
    std::uint8_t& Buffer(long long channel);

    void ApplyPan() { Apply(0); }
    void ApplyTilt() { Apply(1); }
    void ApplySpeed() { Apply(2); }
    void ApplyGobo() { Apply(3); }
    void ApplyColor() { Apply(4); }
    void ApplyShutter() { Apply(5); }
    void ApplyRotation() { Apply(6); }
    void ApplyEffect() { Apply(7); }

    // Channels 1..EndAdr[1], in ascending order, each with its buffered value.
    void SendFrame();
    // Shutter closed at the output and speed 232, without sending the frame.
    void Blackout();

    // Channel of the driven scanner at offset k (range error outside 1..480).
    long long ScannerChannel(int k) const;

private:
    void Apply(int k);
    Control& ValueLabel(int k) const;

    DmxInterface& dmx_;
    MainWindow& window_;
    std::uint8_t& mode_flags_;
};

}  // namespace lumiroute
