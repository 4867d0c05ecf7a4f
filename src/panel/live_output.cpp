// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/live_output.h"

#include <algorithm>
#include <string>

#include "controls/errors.h"
#include "panel/main_window.h"

namespace lumiroute {

namespace {

constexpr long long kMaxAddress = 65535;  // addresses are 16-bit

}  // namespace

std::uint8_t& LiveValuesRecord::operator[](int k) {
    switch (k) {
        case 0: return Pan;
        case 1: return Tilt;
        case 2: return Speed;
        case 3: return Gobo;
        case 4: return Color;
        case 5: return Shutter;
        case 6: return Rotation;
        case 7: return Effect;
    }
    throw RangeError();
}

LiveOutputControls LiveOutputControls::Of(const MainWindow& w) {
    LiveOutputControls c;
    const char* labels[] = {"LabelPan", "LabelTilt", "LabelSpeed",   "LabelGobo",
                            "Label14",  "Label34",   "LabelGoboRot", "Label35"};
    for (int k = 0; k < kChannelsPerScanner; ++k) c.value_labels[k] = &w.Get<Control>(labels[k]);
    c.Label47 = &w.Get<Control>("Label47");
    c.ShutCloseBut = &w.Get<SpeedButton>("ShutCloseBut");
    return c;
}

std::uint8_t& LiveOutput::Buffer(long long channel) { return buffer_[CheckRange(channel, 1, kDmxChannels)]; }

void LiveOutput::PlaceSlot(int slot, long long start) {
    CheckRange(slot, 1, kSlots);
    // Two stores, each tested on its own: a start that fits with an end that does not
    // stays stored, as the window's handlers have always left it.
    start_[slot] = static_cast<std::uint16_t>(CheckRange(start, 0, kMaxAddress));
    end_[slot] = static_cast<std::uint16_t>(CheckRange(start + kChannelsPerScanner - 1, 0, kMaxAddress));
}

long long LiveOutput::ScannerChannel(int k) const {
    // Any channel of the universe the buffer holds; slot 1 reaches up to 423.
    return CheckRange(static_cast<long long>(start_[1]) + k, 1, kDmxChannels);
}

void LiveOutput::Apply(int k) {
    // The channel is tested before anything changes, so a refused Apply leaves the
    // label, the buffer and the output as they were.
    const long long channel = ScannerChannel(k);
    CheckFollowerChannels();
    const std::uint8_t value = LiveValues[k];
    controls_.value_labels[k]->SetCaption(std::to_string(value));
    buffer_[channel] = value;
    SendFrame();
}

void LiveOutput::SendFrame() {
    // Followers are written here, from slot 1's cells, so that whatever put a value into
    // slot 1 (a handler, a recall, a move, a tick) reaches them in the same frame.
    if (!followers_.empty()) {
        CheckFollowerChannels();
        WriteFollowers(buffer_, wave_);
    }
    const long long end = FrameEnd();
    for (long long c = 1; c <= end; ++c) dmx_.DmxSetChannel(static_cast<int>(c), Buffer(c));
}

bool LiveOutput::Follows(int slot) const {
    return std::any_of(followers_.begin(), followers_.end(), [slot](const Follower& f) { return f.slot == slot; });
}

long long LiveOutput::FrameEnd() const {
    long long end = end_[1];
    for (const Follower& f : followers_) end = std::max<long long>(end, end_[f.slot]);
    return end;
}

void LiveOutput::CheckFollowerChannels() const {
    if (followers_.empty()) return;
    // Slot 1's cells are read for the followers even where no Apply reaches them.
    CheckRange(start_[1], 1, kDmxChannels);
    CheckRange(start_[1] + kChannelsPerScanner - 1, 1, kDmxChannels);
    for (const Follower& f : followers_) {
        CheckRange(start_[f.slot], 1, kDmxChannels);
        CheckRange(start_[f.slot] + kChannelsPerScanner - 1, 1, kDmxChannels);
    }
}

void LiveOutput::WriteFollowers(Buffer480& cells, const Wave& wave) const {
    ScannerValues leader{};
    for (int k = 0; k < kChannelsPerScanner; ++k) leader[k] = cells[start_[1] + k];
    for (const Follower& f : followers_) {
        std::optional<ScannerValues> ahead;
        if (f.mounting.offset != 0 && wave) ahead = wave(f.mounting.offset);
        const ScannerValues values = Mount(ahead.value_or(leader), f.mounting);
        for (int k = 0; k < kChannelsPerScanner; ++k) cells[start_[f.slot] + k] = values[k];
    }
}

std::vector<int> LiveOutput::ClearLeftBehind(int slot, long long old_start) {
    const long long start = start_.at(slot);
    const long long end = FrameEnd();
    std::vector<int> above_frame;
    for (long long c = old_start; c < old_start + kChannelsPerScanner; ++c) {
        if ((c >= start && c < start + kChannelsPerScanner) || c < 1 || c > kDmxChannels) continue;
        buffer_[c] = 0;
        if (c > end) above_frame.push_back(static_cast<int>(c));
    }
    return above_frame;
}

void LiveOutput::ReleaseSlot(int slot) {
    const long long start = start_.at(slot);
    for (long long c = start; c < start + kChannelsPerScanner; ++c)
        if (c >= 1 && c <= kDmxChannels) buffer_[c] = 0;
    SendFrame();
    const long long end = FrameEnd();
    for (long long c = std::max(start, end + 1); c < start + kChannelsPerScanner; ++c)
        if (c >= 1 && c <= kDmxChannels) dmx_.DmxSetChannel(static_cast<int>(c), 0);
}

std::optional<std::vector<std::uint8_t>> LiveOutput::FrameWith(const ScannerValues& values, const Wave& wave) const {
    std::array<long long, kChannelsPerScanner> channels{};
    try {
        for (int k = 0; k < kChannelsPerScanner; ++k) channels[k] = ScannerChannel(k);
        CheckFollowerChannels();
    } catch (const RangeError&) {
        return std::nullopt;  // the first Apply fails the same way
    }
    // A slot whose end was not stored with its start sends another stretch.
    if (end_[1] != channels.back()) return std::nullopt;
    Buffer480 cells = buffer_;
    for (int k = 0; k < kChannelsPerScanner; ++k) cells[channels[k]] = values[k];
    if (!followers_.empty()) WriteFollowers(cells, wave);
    return std::vector<std::uint8_t>(cells.begin() + 1, cells.begin() + 1 + FrameEnd());
}

void LiveOutput::Blackout() {
    controls_.Label47->SetCaption("0");
    controls_.ShutCloseBut->SetDown(true);
    mode_flags_.Clear(mfStrobe);
    const long long speed = ScannerChannel(2);
    controls_.value_labels[5]->SetCaption("0");
    dmx_.DmxSetChannel(static_cast<int>(speed), 232);
    const long long shutter = ScannerChannel(5);
    buffer_[shutter] = 0;
    dmx_.DmxSetChannel(static_cast<int>(shutter), 0);
    // A blackout closes every scanner that follows, whatever step it is ahead on: STOP
    // and a scene selection leave the whole rig dark.
    for (const Follower& f : followers_) {
        dmx_.DmxSetChannel(static_cast<int>(CheckRange(start_[f.slot] + 2, 1, kDmxChannels)), 232);
        const long long follower_shutter = CheckRange(start_[f.slot] + 5, 1, kDmxChannels);
        buffer_[follower_shutter] = 0;
        dmx_.DmxSetChannel(static_cast<int>(follower_shutter), 0);
    }
}

}  // namespace lumiroute
