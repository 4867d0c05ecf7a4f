// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Step 2 of scene 1 made to differ from step 1 in every channel, so that each move
// between them changes every value and every label instead of rewriting what is there.

#include "shell/program.h"

namespace lumiroute::bench {

inline void StoreDifferingStep2(Program& program) {
    LiveValuesRecord other = program.Output.LiveValues;
    for (int k = 0; k < kChannelsPerScanner; ++k) other[k] = static_cast<std::uint8_t>(other[k] / 2 + 1);
    program.Show.StoreStep(2, 1, 2500, other);
}

}  // namespace lumiroute::bench
