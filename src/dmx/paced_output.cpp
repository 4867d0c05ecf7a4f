// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/paced_output.h"

#include <iostream>
#include <utility>

namespace lumiroute {

std::ostream& NetworkOutputOptions::Err() const { return err ? *err : std::cerr; }

PacedOutput::PacedOutput(const PacerClock* clock, FrameSink sink)
    : clock_(clock ? *clock : steady_clock_), pacer_(clock_, std::move(sink)) {
    if (!clock) thread_.emplace(pacer_, clock_, &std::cerr);
}

void PacedOutput::Open() {
    pacer_.Open();
    // The keep-alive schedule starts now; let the thread know before it sleeps on.
    if (thread_) thread_->Wake();
}

void PacedOutput::EndOfEvent() {
    if (pacer_.EndOfEvent() && thread_) thread_->Wake();
}

void PacedOutput::HoldNextFrame(DmxTime due, std::span<const std::uint8_t> levels) {
    if (pacer_.Hold(due, levels) && thread_) thread_->Wake();
}

}  // namespace lumiroute
