// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the operator stands in the show: the step and scene being edited or played,
// the step count of the scene last selected, the step time with its display split,
// and the name of the show's file.

#include <cstdint>
#include <string>

namespace lumiroute {

struct ShowState {
    std::uint8_t CurStep = 1;
    std::int32_t CurScene = 1;
    std::uint8_t SceneSteps = 0;
    std::string ShowFileName = "Unbenannt";

    // StepTime in milliseconds; StepSeconds and StepHundredths split it for the display.
    // The step time buttons move all three together.
    std::int32_t StepTime = 1000;
    std::int32_t StepSeconds = 1;
    std::int32_t StepHundredths = 0;

    // A stored time with its split, both divisions truncating toward zero.
    void LoadStepTime(std::int32_t ms) {
        StepTime = ms;
        StepSeconds = ms / 1000;
        StepHundredths = (ms - StepSeconds * 1000) / 10;
    }
};

// "SS:HH": seconds with a leading zero below 10; hundredths "00" when 0, otherwise as
// they are (a time from a file with 1..9 hundredths shows one digit: "01:5").
std::string StepTimeText(std::int32_t seconds, std::int32_t hundredths);

}  // namespace lumiroute
