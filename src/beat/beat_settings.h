// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The beat clock's lines of lumiroute.conf:
//   beat_source = tap | audio | link | midi   the source chosen at start-up (default tap)
//   audio_input = NAME    the sound server's source to listen to (default: its default)
//   bpm_range = LO-HI     the range the heard tempo is folded into (default 70-180;
//                         30 <= LO, LO * 2 <= HI <= 300)
//   link = on | off       join the Ableton Link session on the network (default off)
// A bad value: one line in `problem` naming file and line, and that key's default.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/settings.h"
#include "beat/beat_sources.h"

namespace lumiroute {

struct BeatSettings {
    BeatSourceKind source = BeatSourceKind::Tap;
    std::string audio_input;  // empty: the sound server's default source
    double min_bpm = 70.0;
    double max_bpm = 180.0;
    bool link = false;
    // Not empty when a line could not be used: one reason per line, each naming
    // "FILE:LINE", joined by '\n'; or the file's own problem.
    std::string problem;
};

// "LO-HI" (blanks allowed around the parts, real numbers), or nullopt with `problem`
// saying what is wrong.
std::optional<std::pair<double, double>> ParseBpmRange(std::string_view text, std::string& problem);

// Declares beat_source, audio_input, bpm_range and link in `settings` and reads their
// lines; the last line of each counts.
BeatSettings ReadBeatSettings(Settings& settings);

}  // namespace lumiroute
