#include "panel/live_output.h"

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
    const std::uint8_t value = LiveValues[k];
    controls_.value_labels[k]->SetCaption(std::to_string(value));
    buffer_[channel] = value;
    SendFrame();
}

void LiveOutput::SendFrame() {
    for (long long c = 1; c <= end_[1]; ++c) dmx_.DmxSetChannel(static_cast<int>(c), Buffer(c));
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
}

}  // namespace lumiroute
