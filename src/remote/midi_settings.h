// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The MIDI controller's lines of lumiroute.conf:
//   midi = NAME           the controller's port: its name or the start of it (its input
//                         and its output); no line: off until one is chosen in the dialog
//   midi_api = alsa | jack   the MIDI system (default: the ALSA sequencer where there is
//                         one, else JACK)
// A bad value: one line in `problem` naming file and line, and that key's default.

#include <string>

#include "base/settings.h"

namespace lumiroute::remote {

enum class MidiApi { Default, Alsa, Jack };

struct MidiSettings {
    std::string port;  // empty: no controller named
    MidiApi api = MidiApi::Default;
    // Not empty when a line could not be used: one reason per line, each naming
    // "FILE:LINE", joined by '\n'.
    std::string problem;
};

// Declares midi and midi_api in `settings` and reads their lines; the last of each counts.
MidiSettings ReadMidiSettings(Settings& settings);

}  // namespace lumiroute::remote
