#include "panel/live_output.h"

#include <string>

#include "controls/errors.h"
#include "panel/mode_flags.h"

namespace lumiroute {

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

std::uint8_t& LiveOutput::Buffer(long long channel) {
    return DmxBuffer[CheckRange(channel, 1, kDmxChannels)];
}

long long LiveOutput::ScannerChannel(int k) const {
    // Any channel of the universe the buffer holds; slot 1 reaches up to 423.
    return CheckRange(static_cast<long long>(StartAdr[1]) + k, 1, kDmxChannels);
}

Control& LiveOutput::ValueLabel(int k) const {
    Control* labels[] = {&window_.LabelPan, &window_.LabelTilt, &window_.LabelSpeed, &window_.LabelGobo,
                         &window_.Label14,  &window_.Label34,   &window_.LabelGoboRot, &window_.Label35};
    return *labels[k];
}

void LiveOutput::Apply(int k) {
    // The channel is tested before anything changes, so a refused Apply leaves the
    // label, the buffer and the output as they were.
    const long long channel = ScannerChannel(k);
    const std::uint8_t value = LiveValues[k];
    ValueLabel(k).SetCaption(std::to_string(value));
    DmxBuffer[channel] = value;
    SendFrame();
}

void LiveOutput::SendFrame() {
    for (long long c = 1; c <= EndAdr[1]; ++c) dmx_.DmxSetChannel(static_cast<int>(c), Buffer(c));
}

void LiveOutput::Blackout() {
    window_.Label47.SetCaption("0");
    window_.ShutCloseBut.SetDown(true);
    mode_flags_ &= static_cast<std::uint8_t>(~mfStrobe);
    const long long speed = ScannerChannel(2);
    window_.Label34.SetCaption("0");
    dmx_.DmxSetChannel(static_cast<int>(speed), 232);
    const long long shutter = ScannerChannel(5);
    DmxBuffer[shutter] = 0;
    dmx_.DmxSetChannel(static_cast<int>(shutter), 0);
}

}  // namespace lumiroute
