// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/step_recall.h"

#include <string>

#include "controls/errors.h"
#include "panel/main_window.h"

namespace lumiroute {

std::string StepTimeText(std::int32_t seconds, std::int32_t hundredths) {
    std::string text;
    if (seconds < 10) text += '0';
    text += std::to_string(seconds);
    text += ':';
    text += hundredths == 0 ? std::string("00") : std::to_string(hundredths);
    return text;
}

StepChannelValues ReadStepChannels(const ShowData& show, int step, int scene) {
    StepChannelValues step_values;
    for (int& k = step_values.fitting; k < kChannelsPerScanner; ++k) {
        const std::int32_t value = show.At(plPan + k, step, scene);
        if (value < 0 || value > 255) break;
        step_values.values[k] = static_cast<std::uint8_t>(value);
    }
    return step_values;
}

RecallControls RecallControls::Of(const MainWindow& w) {
    RecallControls c;
    c.StaticLabelSteps = &w.Get<Control>("StaticLabelSteps");
    c.StaticTime = &w.Get<Control>("StaticTime");
    for (int k = 0; k < 9; ++k) c.Monitor[k] = &w.Get<Control>("Label" + std::to_string(41 + k));
    return c;
}

void StepRecall::RecallStep() {
    const int step = state_.CurStep;
    const int scene = state_.CurScene;
    c_.StaticLabelSteps->SetCaption(std::to_string(step));
    state_.LoadStepTime(show_.At(plTime, step, scene));
    ShowStepTime();
    const StepChannelValues channels = ReadStepChannels(show_, step, scene);
    for (int k = 0; k < channels.fitting; ++k) panel_.RecallChannel(k, channels.values[k]);
    if (!channels.Whole()) throw RangeError();
    ShowMonitorRow();
}

void StepRecall::ShowStepTime() { c_.StaticTime->SetCaption(StepTimeText(state_.StepSeconds, state_.StepHundredths)); }

void StepRecall::ShowMonitorRow() {
    c_.Monitor[0]->SetCaption(std::to_string(state_.StepTime));
    for (int k = 0; k < kChannelsPerScanner; ++k) c_.Monitor[k + 1]->SetCaption(std::to_string(output_.LiveValues[k]));
}

}  // namespace lumiroute
