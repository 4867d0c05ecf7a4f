// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/midi_profiles.h"

#include <array>

namespace lumiroute::remote {

namespace {

// The grid's rows from the top, eight pads each ("" leaves a pad unmapped).
using Row = std::array<const char*, 8>;
const std::array<Row, 8> kGridRows = {{
    {"colour/1", "colour/2", "colour/3", "colour/4", "colour/5", "colour/6", "colour/7", "colour/8"},
    {"halfcolour/1", "halfcolour/2", "halfcolour/3", "halfcolour/4", "halfcolour/5", "halfcolour/6", "halfcolour/7",
     "halfcolour/8"},
    {"gobo/1", "gobo/2", "gobo/3", "gobo/4", "gobo/5", "gobo/6", "gobo/7", "colourscroll"},
    {"shutter/open", "shutter/closed", "shutter/flash", "shutter/strobe", "effect/1", "effect/2", "effect/3",
     "effect/4"},
    {"effect/5", "rotation/left", "rotation/stop", "rotation/right", "speed/norm", "speed/low", "speed/med",
     "speed/fast"},
    {"scene/1", "scene/2", "scene/3", "scene/4", "scene/5", "scene/6", "scene/7", "scene/8"},
    {"scene/9", "scene/10", "scene/11", "scene/12", "scene/13", "scene/14", "scene/15", "scene/16"},
    {"scene/17", "scene/18", "scene/19", "scene/20", "", "", "", ""},  // the list's 20 scenes
}};
// The row of buttons beside the grid (below it on the APCs, above it on the Launchpad).
const Row kTransport = {"play",
                        "stop",
                        "step/back",
                        "step/forward",
                        "steptime/tenths/down",
                        "steptime/tenths/up",
                        "steptime/seconds/down",
                        "steptime/seconds/up"};
// The column at the side, from the top: tap, and a strobe held while the pad is down.
const Row kSide = {"tap", "strobe", "", "", "", "", "", ""};

// Colours of the palette that the Launchpad Mini MK3 and the APC mini mk2 share
// (Launchpad Mini [MK3] Programmer's reference manual, "Colour palette"; APC mini mk2
// Communication Protocol, "RGB LED Color": the same 128 entries): each bright entry
// with the darker one two or three places after it, for a mapped pad that is off.
struct Hue {
    int on;
    int off;
};
constexpr Hue kWhite{3, 1}, kRed{5, 7}, kOrange{9, 11}, kYellow{13, 15}, kGreen{21, 23}, kCyan{33, 35},
    kLightBlue{37, 39}, kBlue{45, 47}, kPurple{49, 51}, kMagenta{53, 55};

// The desk's wheel (panel/stage_spot.h kWheelRgb): white, red, yellow, green, blue,
// orange, magenta, light blue.
constexpr std::array<Hue, 8> kWheelHues = {kWhite, kRed, kYellow, kGreen, kBlue, kOrange, kMagenta, kLightBlue};

// What colour a pad of `path` shows on a controller with the palette.
Hue HueOf(const std::string& path) {
    auto starts = [&path](std::string_view head) { return path.rfind(head, 0) == 0; };
    if (starts("colour/") || starts("halfcolour/")) {
        const int k = std::stoi(path.substr(path.find('/') + 1));
        return kWheelHues[static_cast<std::size_t>(k - 1) % kWheelHues.size()];
    }
    if (path == "shutter/open") return kGreen;
    if (path == "shutter/closed" || path == "stop") return kRed;
    if (path == "shutter/flash" || path == "shutter/strobe" || path == "strobe") return kWhite;
    if (starts("gobo/") || path == "colourscroll") return kCyan;
    if (starts("effect/")) return kPurple;
    if (starts("rotation/") || starts("speed/")) return kYellow;
    if (starts("scene/")) return kBlue;
    if (path == "play") return kGreen;
    if (path == "tap") return kOrange;
    return kWhite;
}

MidiBinding Note(int channel, int note, const std::string& path, MidiLed led) {
    return {MidiBinding::Kind::Note, channel, note, -1, path, led};
}
MidiBinding Cc(int channel, int number, const std::string& path, std::optional<MidiLed> led = std::nullopt) {
    return {MidiBinding::Kind::Cc, channel, number, -1, path, led};
}

// The APCs' faders, CC 48..56 on channel 1 (both documents: "Faders"): 1 and 2 pan and
// tilt, then the speed bars; the master fader (56) is left free.
void AddFaders(std::vector<MidiBinding>& b) {
    b.push_back({MidiBinding::Kind::CcPair, 1, 48, 49, "pantilt", std::nullopt});
    b.push_back(Cc(1, 50, "speed"));
    b.push_back(Cc(1, 51, "colourscroll/speed"));
    b.push_back(Cc(1, 52, "rotation/left/speed"));
    b.push_back(Cc(1, 53, "rotation/right/speed"));
    b.push_back(Cc(1, 54, "strobe/speed"));
}

// Akai Professional, "APC mini Communication Protocol" (v1.0):
//   Clip launch grid  Note 0..63, channel 1; 56..63 the top row, 0..7 the bottom one,
//                     left to right
//   Track buttons     Note 64..71 below the grid (red LED)
//   Scene launch      Note 82..89 at the right, 82 at the top (green LED)
//   Shift             Note 98 (no LED)
//   Faders            CC 48..56
//   LEDs (Note On, channel 1, velocity): grid 0 off, 1 green, 2 green blink, 3 red,
//   4 red blink, 5 yellow, 6 yellow blink; the single-colour buttons 0 off, 1 on, 2 blink.
MidiProfile ApcMini() {
    MidiProfile p{"apc-mini", "Akai APC mini", {"APC MINI"}, {}};
    std::vector<MidiBinding>& b = p.mapping.bindings;
    constexpr int kGreen1 = 1, kRed1 = 3, kYellow1 = 5;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const std::string path = kGridRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            if (path.empty()) continue;
            const int on = path == "shutter/closed" ? kRed1 : path.rfind("scene/", 0) == 0 ? kYellow1 : kGreen1;
            b.push_back(Note(1, (7 - row) * 8 + col, path, {1, on, 0, 0}));
        }
    for (int k = 0; k < 8; ++k) b.push_back(Note(1, 64 + k, kTransport[static_cast<std::size_t>(k)], {1, 1, 0, 0}));
    for (int k = 0; k < 8; ++k)
        if (*kSide[static_cast<std::size_t>(k)] != '\0')
            b.push_back(Note(1, 82 + k, kSide[static_cast<std::size_t>(k)], {1, 1, 0, 0}));
    AddFaders(b);
    p.mapping.default_led = {1, kGreen1, 0, 0};
    return p;
}

// Akai Professional, "APC mini mk2 Communication Protocol" (v1.0):
//   Pads              Note 0x00..0x3F, channel 1; 0x38..0x3F the top row, 0x00..0x07 the
//                     bottom one, left to right (RGB)
//   Track buttons     Note 0x64..0x6B (100..107) below the grid (red LED)
//   Scene launch      Note 0x70..0x77 (112..119) at the right, 0x70 at the top (green)
//   Shift             Note 0x7A (122)
//   Faders            CC 0x30..0x38 (48..56)
//   Pad LEDs: Note On whose velocity is the palette's colour and whose channel is the
//   behaviour: channels 1..7 (0x90..0x96) solid at 10, 25, 40, 55, 70, 85, 100 %
//   brightness, 8..11 pulsing, 12..16 blinking. Full brightness is channel 7: 0x96.
//   Single LEDs: Note On channel 1, velocity 0 off, 1 on, 2 blink.
// A lit pad shows its colour at full brightness, a mapped pad that is off the same
// colour at 10 %.
MidiProfile ApcMiniMk2() {
    MidiProfile p{"apc-mini-mk2", "Akai APC mini mk2", {"APC mini mk2"}, {}};
    std::vector<MidiBinding>& b = p.mapping.bindings;
    constexpr int kFull = 7, kTenth = 1;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const std::string path = kGridRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            if (path.empty()) continue;
            const Hue hue = HueOf(path);
            b.push_back(Note(1, (7 - row) * 8 + col, path, {kFull, hue.on, hue.on, kTenth}));
        }
    for (int k = 0; k < 8; ++k) b.push_back(Note(1, 100 + k, kTransport[static_cast<std::size_t>(k)], {1, 1, 0, 0}));
    for (int k = 0; k < 8; ++k)
        if (*kSide[static_cast<std::size_t>(k)] != '\0')
            b.push_back(Note(1, 112 + k, kSide[static_cast<std::size_t>(k)], {1, 1, 0, 0}));
    AddFaders(b);
    p.mapping.default_led = {kFull, kWhite.on, kWhite.on, kTenth};
    return p;
}

// Novation, "Launchpad Mini [MK3] Programmer's reference manual":
//   "Programmer / Live mode switch": F0h 00h 20h 29h 02h 0Dh 0Eh <mode> F7h, mode 1 is
//   Programmer mode (0 Live), where every pad and button sends and takes its own message.
//   "Programmer mode layout": the pads are Note 11..88 on channel 1, row r (1 at the
//   bottom) column c (1 at the left) being 10 r + c; the top row's buttons CC 91..98,
//   the right column's CC 89 (top) down to 19 in steps of 10; the logo 99.
//   "Lighting LEDs via MIDI": Note On (pads) or CC (buttons) on channel 1 static, 2
//   flashing, 3 pulsing; the velocity or value is the palette's colour, 0 off.
MidiProfile LaunchpadMiniMk3() {
    MidiProfile p{"launchpad-mini-mk3", "Novation Launchpad Mini MK3", {"Launchpad Mini MK3", "LPMiniMK3"}, {}};
    std::vector<MidiBinding>& b = p.mapping.bindings;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const std::string path = kGridRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            if (path.empty()) continue;
            const Hue hue = HueOf(path);
            b.push_back(Note(1, (8 - row) * 10 + col + 1, path, {1, hue.on, hue.off, 1}));
        }
    for (int k = 0; k < 8; ++k) {
        const std::string path = kTransport[static_cast<std::size_t>(k)];
        const Hue hue = HueOf(path);
        b.push_back(Cc(1, 91 + k, path, MidiLed{1, hue.on, hue.off, 1}));
    }
    for (int k = 0; k < 8; ++k) {
        const std::string path = kSide[static_cast<std::size_t>(k)];
        if (path.empty()) continue;
        const Hue hue = HueOf(path);
        b.push_back(Cc(1, 89 - 10 * k, path, MidiLed{1, hue.on, hue.off, 1}));
    }
    p.mapping.default_led = {1, kWhite.on, kWhite.off, 1};
    p.mapping.hello = {MidiMessage{{0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7}}};
    return p;
}

}  // namespace

const std::vector<MidiProfile>& MidiProfiles() {
    static const std::vector<MidiProfile> profiles = {ApcMini(), ApcMiniMk2(), LaunchpadMiniMk3()};
    return profiles;
}

const MidiProfile* FindMidiProfile(std::string_view name) {
    for (const MidiProfile& p : MidiProfiles())
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace lumiroute::remote
