// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The driven scanner's eight live values, the DMX channel buffer with the slot
// addresses, and the operations through which every value reaches the output.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "controls/controls.h"
#include "dmx/dmx_interface.h"
#include "panel/mode_flags.h"
#include "panel/rig.h"
#include "panel/scanner.h"

namespace lumiroute {

class MainWindow;

struct LiveValuesRecord {
    std::uint8_t Pan = 0, Tilt = 0, Speed = 0, Gobo = 0, Color = 0, Shutter = 0, Rotation = 0, Effect = 0;

    // Field at channel offset k (0..7), in channel order.
    std::uint8_t& operator[](int k);
    std::uint8_t operator[](int k) const { return const_cast<LiveValuesRecord&>(*this)[k]; }
};

// What the output shows on the window: a value label per channel, the monitor's
// shutter column and the shutter button that a blackout presses.
struct LiveOutputControls {
    std::array<Control*, kChannelsPerScanner> value_labels{};  // LabelPan .. Label35
    Control* Label47 = nullptr;
    SpeedButton* ShutCloseBut = nullptr;

    static LiveOutputControls Of(const MainWindow& window);
};

class LiveOutput {
public:
    using Buffer480 = std::array<std::uint8_t, kDmxChannels + 1>;

    LiveOutput(DmxInterface& dmx, LiveOutputControls controls, ModeFlagSet& mode_flags)
        : dmx_(dmx), controls_(controls), mode_flags_(mode_flags) {}

    LiveValuesRecord LiveValues;

    // ---- DmxBuffer: indexed by DMX channel 1..480 (element 0 is unused) ----
    const Buffer480& DmxBuffer() const { return buffer_; }
    // Range-checked access (a range error outside 1..480).
    std::uint8_t& Buffer(long long channel);

    // ---- StartAdr, EndAdr of slots 1..8 ----
    std::uint16_t StartAdr(int slot) const { return start_.at(slot); }
    std::uint16_t EndAdr(int slot) const { return end_.at(slot); }
    // Slot `slot` starts at `start` and ends 7 channels on; each must be 16-bit, or a
    // range error ends the store there.
    void PlaceSlot(int slot, long long start);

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
    // Straight to the interface, past the buffer: the scanner reset, and channels that
    // a move of slot 1 leaves behind above the frame's end.
    void SendUnbuffered(int channel, int value) { dmx_.DmxSetChannel(channel, value); }

    // Channel of the driven scanner at offset k (range error outside 1..480).
    long long ScannerChannel(int k) const;

    // ---- followers of slot 1 (none unless a rig says so) ----
    struct Follower {
        int slot = 0;
        Mounting mounting;
    };
    // In ascending slot order. Their channels are written from slot 1's whenever a frame
    // goes out; nothing is sent here.
    void SetFollowers(std::vector<Follower> followers) { followers_ = std::move(followers); }
    const std::vector<Follower>& Followers() const { return followers_; }
    bool Follows(int slot) const;
    // The values a follower `offset` steps ahead shows; nothing while no scene plays.
    using Wave = std::function<std::optional<ScannerValues>(int offset)>;
    void SetWave(Wave wave) { wave_ = std::move(wave); }
    // The last channel a frame sends: slot 1's end, or the last follower's.
    long long FrameEnd() const;
    // A slot that stopped following: its channels go dark, in the frame or, above the
    // frame's new end, one by one.
    void ReleaseSlot(int slot);
    // The channels of `slot` from `old_start` that its new place does not cover are
    // cleared in the buffer; those above the frame's end are returned, since no frame
    // sends them any more.
    std::vector<int> ClearLeftBehind(int slot, long long old_start);
    // Channels 1..FrameEnd() as SendFrame would send them with slot 1's cells holding
    // `values` and `wave` for the followers' offsets; nothing where SendFrame would fail.
    std::optional<std::vector<std::uint8_t>> FrameWith(const ScannerValues& values, const Wave& wave) const;

private:
    void Apply(int k);
    // A range error unless every channel a frame with followers touches is in the buffer.
    void CheckFollowerChannels() const;
    // Each follower's cells of `cells` from slot 1's cells there.
    void WriteFollowers(Buffer480& cells, const Wave& wave) const;

    DmxInterface& dmx_;
    LiveOutputControls controls_;
    ModeFlagSet& mode_flags_;
    Buffer480 buffer_{};
    std::array<std::uint16_t, kSlots + 1> start_{};  // element 0 unused
    std::array<std::uint16_t, kSlots + 1> end_{};
    std::vector<Follower> followers_;
    Wave wave_;
};

}  // namespace lumiroute
