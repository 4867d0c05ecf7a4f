// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/midi_settings.h"

#include "base/message_text.h"

namespace lumiroute::remote {

MidiSettings ReadMidiSettings(Settings& settings) {
    MidiSettings s;
    std::string problems;
    for (const SettingEntry& line : settings.Declare({"midi", "midi_api"})) {
        if (line.key == "midi") {
            s.port = line.value;
        } else if (line.value == "alsa") {
            s.api = MidiApi::Alsa;
        } else if (line.value == "jack") {
            s.api = MidiApi::Jack;
        } else {
            s.api = MidiApi::Default;
            if (!problems.empty()) problems += "\n";
            problems += line.origin + ": midi_api = \"" + ShortForMessage(line.value) + "\": expected alsa or jack";
        }
    }
    s.problem = std::move(problems);
    return s;
}

}  // namespace lumiroute::remote
