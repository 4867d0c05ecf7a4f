// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pad controllers shipped with a ready mapping: `profile = NAME` in midi.conf starts
// from one (midi_mapping.h). Each lays the desk's buttons out the same way, so that an
// operator who knows one knows them all: top row the colours, then the half colours,
// the gobos (and colour scroll), the shutter and the first effects, the last effect,
// rotation and the speed presets, and the scene list's 20 scenes; PLAY, STOP, the steps and
// the step time on the row of buttons below or above the grid, tap and a held strobe at
// the side; the faders (where there are any) pan, tilt, and the speed bars.

#include <string>
#include <string_view>
#include <vector>

#include "remote/midi_mapping.h"

namespace lumiroute::remote {

struct MidiProfile {
    std::string name;   // as midi.conf names it: "apc-mini"
    std::string title;  // for the dialog: "Akai APC mini"
    // How its port's name starts, to offer it. "APC MINI" is the first APC's and a start
    // of the mk2's "APC mini mk2" too, in any case: the longest start that fits wins.
    std::vector<std::string> ports;
    MidiMapping mapping;  // bindings with their LEDs, hello; no profile
};

const std::vector<MidiProfile>& MidiProfiles();
// Nothing for a name not shipped.
const MidiProfile* FindMidiProfile(std::string_view name);

}  // namespace lumiroute::remote
