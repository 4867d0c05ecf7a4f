// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Step recall: one stored step back into the live state of the window. It loads the
// step time and the eight channel values of the current step of the current scene,
// puts every live control into the state that sends its value, sends seven channels
// and refreshes the step display and the DMX monitor row. The shutter is loaded and
// shown but not sent: each caller decides between ApplyShutter and Blackout.

#include <array>
#include <cstdint>

#include "controls/controls.h"
#include "panel/live_output.h"
#include "panel/live_panel.h"
#include "show/show_data.h"
#include "show/show_state.h"

namespace lumiroute {

// A stored step's eight channel values, in LiveValues order, as far as they fit a
// channel: `fitting` counts those before the first that does not (all eight when the
// step is whole). The tick's recall sends these and the frame prepared ahead of the
// tick is made of them, so both read a step the same way.
struct StepChannelValues {
    std::array<std::uint8_t, kChannelsPerScanner> values{};
    int fitting = 0;

    bool Whole() const { return fitting == kChannelsPerScanner; }
};
StepChannelValues ReadStepChannels(const ShowData& show, int step, int scene);

struct RecallControls {
    Control* StaticLabelSteps = nullptr;
    Control* StaticTime = nullptr;
    std::array<Control*, 9> Monitor{};  // Label41 (time) .. Label49 (effect)

    static RecallControls Of(const MainWindow& window);
};

class StepRecall {
public:
    StepRecall(RecallControls controls, const ShowData& show, ShowState& state, LiveOutput& output, LivePanel& panel)
        : c_(controls), show_(show), state_(state), output_(output), panel_(panel) {}

    // A channel element outside 0..255 stops the recall there with a range error; what
    // came before it stays loaded, shown and sent.
    void RecallStep();
    // StaticTime shows StepSeconds and StepHundredths.
    void ShowStepTime();

private:
    // Label41..Label49: StepTime and the eight live values.
    void ShowMonitorRow();

    RecallControls c_;
    const ShowData& show_;
    ShowState& state_;
    LiveOutput& output_;
    LivePanel& panel_;
};

}  // namespace lumiroute
