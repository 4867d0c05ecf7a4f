// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped controllers' mappings against their makers' documents: where each pad's
// note lies, and which message lights it in which colour (midi_profiles.cpp names the
// documents and their sections).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "remote/midi_profiles.h"
#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using remote::MidiBinding;
using remote::MidiLed;
using remote::MidiProfile;
using Kind = MidiBinding::Kind;

const MidiProfile& Profile(const char* name) {
    const MidiProfile* p = remote::FindMidiProfile(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
}

const MidiBinding* Bound(const MidiProfile& p, Kind kind, int number) {
    for (const MidiBinding& b : p.mapping.bindings)
        if (b.kind == kind && (b.number == number || b.second == number)) return &b;
    return nullptr;
}

std::string PathAt(const MidiProfile& p, Kind kind, int number) {
    const MidiBinding* b = Bound(p, kind, number);
    return b != nullptr ? b->path : "";
}

// The message that lights (or darkens) an element, as the session sends it.
std::vector<std::uint8_t> Led(const MidiProfile& p, const MidiBinding& b, bool on) {
    const MidiLed led = b.led.value_or(p.mapping.default_led);
    const int base = on ? led.channel : (led.off_channel != 0 ? led.off_channel : led.channel);
    const int channel = base != 0 ? base : b.channel;
    const auto status = static_cast<std::uint8_t>((b.kind == Kind::Note ? 0x90 : 0xB0) | (channel - 1));
    return {status, static_cast<std::uint8_t>(b.number), static_cast<std::uint8_t>(on ? led.on : led.off)};
}

TEST(MidiProfiles, EveryPathIsTheWindowsAndNoElementTwice) {
    RemoteRig rig;
    std::vector<std::string> paths = rig.core.Paths();
    paths.push_back("tap");  // the beat clock's word, which the window's wiring adds
    for (const MidiProfile& p : remote::MidiProfiles()) {
        std::set<std::pair<bool, int>> seen;
        for (const MidiBinding& b : p.mapping.bindings) {
            EXPECT_NE(std::find(paths.begin(), paths.end(), b.path), paths.end()) << p.name << ": " << b.path;
            EXPECT_EQ(b.channel, 1) << p.name << ": " << b.Element();
            for (const int n : {b.number, b.second})
                if (n >= 0) EXPECT_TRUE(seen.insert({b.kind == Kind::Note, n}).second) << p.name << ": " << b.Element();
        }
        EXPECT_EQ(remote::FindMidiProfile(p.name), &p);
    }
    EXPECT_EQ(remote::FindMidiProfile("apc-maxi"), nullptr);
}

// APC mini Communication Protocol: grid Note 0..63 with 56..63 the top row; track
// buttons 64..71; scene launch 82..89 from the top; faders CC 48..56; grid LEDs by
// velocity 0 off, 1 green, 3 red, 5 yellow; single LEDs 0 off, 1 on.
TEST(MidiProfiles, ApcMini) {
    const MidiProfile& p = Profile("apc-mini");
    const std::vector<std::pair<int, std::string>> notes = {
        {56, "colour/1"},
        {63, "colour/8"},
        {48, "halfcolour/1"},
        {40, "gobo/1"},
        {47, "colourscroll"},
        {32, "shutter/open"},
        {24, "effect/5"},
        {16, "scene/1"},
        {0, "scene/17"},
        {3, "scene/20"},
        {4, ""},
        {64, "play"},
        {65, "stop"},
        {82, "tap"},
        {83, "strobe"},
        {98, ""},
    };
    for (const auto& [note, path] : notes) EXPECT_EQ(PathAt(p, Kind::Note, note), path) << note;
    EXPECT_EQ(Bound(p, Kind::CcPair, 48)->Element() + " " + Bound(p, Kind::CcPair, 48)->path, "cc 1 48 49 pantilt");
    EXPECT_EQ(PathAt(p, Kind::Cc, 50), "speed");
    EXPECT_EQ(PathAt(p, Kind::Cc, 56), "");

    const std::vector<std::tuple<int, bool, std::vector<std::uint8_t>>> leds = {
        {56, true, {0x90, 56, 1}},                              // green
        {56, false, {0x90, 56, 0}}, {33, true, {0x90, 33, 3}},  // shutter closed: red
        {16, true, {0x90, 16, 5}},                              // a scene: yellow
        {64, true, {0x90, 64, 1}},                              // a track button's one LED
    };
    for (const auto& [note, on, bytes] : leds) EXPECT_EQ(Led(p, *Bound(p, Kind::Note, note), on), bytes) << note;
    EXPECT_TRUE(p.mapping.hello.empty());
}

// APC mini mk2 Communication Protocol: pads Note 0x00..0x3F with 0x38.. the top row;
// track buttons 0x64..0x6B; scene launch 0x70..0x77; faders CC 0x30..0x38. A pad's
// Note On: velocity the palette's colour, channel its brightness, 7 (0x96) full and 1
// (0x90) 10 %. Palette: 3 white, 5 red, 13 yellow, 21 green, 45 blue, 9 orange,
// 53 magenta, 37 light blue.
TEST(MidiProfiles, ApcMiniMk2) {
    const MidiProfile& p = Profile("apc-mini-mk2");
    const std::vector<std::pair<int, std::string>> notes = {
        {0x38, "colour/1"}, {0x3F, "colour/8"}, {0x00, "scene/17"}, {0x64, "play"},
        {0x65, "stop"},     {0x70, "tap"},      {0x71, "strobe"},   {0x7A, ""},
    };
    for (const auto& [note, path] : notes) EXPECT_EQ(PathAt(p, Kind::Note, note), path) << note;
    EXPECT_EQ(PathAt(p, Kind::CcPair, 0x30), "pantilt");

    // The wheel's colours along the top row, full when lit, 10 % of the same when not.
    const int wheel[8] = {3, 5, 13, 21, 45, 9, 53, 37};
    for (int k = 0; k < 8; ++k) {
        const MidiBinding& b = *Bound(p, Kind::Note, 0x38 + k);
        EXPECT_EQ(Led(p, b, true), (std::vector<std::uint8_t>{0x96, static_cast<std::uint8_t>(0x38 + k),
                                                              static_cast<std::uint8_t>(wheel[k])}));
        EXPECT_EQ(Led(p, b, false), (std::vector<std::uint8_t>{0x90, static_cast<std::uint8_t>(0x38 + k),
                                                               static_cast<std::uint8_t>(wheel[k])}));
    }
    EXPECT_EQ(Led(p, *Bound(p, Kind::Note, 0x64), true), (std::vector<std::uint8_t>{0x90, 0x64, 1}));
    EXPECT_EQ(Led(p, *Bound(p, Kind::Note, 0x64), false), (std::vector<std::uint8_t>{0x90, 0x64, 0}));
}

// Launchpad Mini [MK3] Programmer's reference manual: Programmer mode by
// F0h 00h 20h 29h 02h 0Dh 0Eh 01h F7h; pads Note 10 r + c (row 1 at the bottom); top
// row CC 91..98; right column CC 89 down to 19; LEDs by Note On (pads) or CC (buttons)
// on channel 1, the velocity the palette's colour.
TEST(MidiProfiles, LaunchpadMiniMk3) {
    const MidiProfile& p = Profile("launchpad-mini-mk3");
    ASSERT_EQ(p.mapping.hello.size(), 1U);
    EXPECT_EQ(p.mapping.hello[0].bytes,
              (std::vector<std::uint8_t>{0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7}));
    const std::vector<std::pair<int, std::string>> notes = {
        {81, "colour/1"}, {88, "colour/8"}, {71, "halfcolour/1"}, {61, "gobo/1"}, {51, "shutter/open"},
        {41, "effect/5"}, {31, "scene/1"},  {11, "scene/17"},     {15, ""},
    };
    for (const auto& [note, path] : notes) EXPECT_EQ(PathAt(p, Kind::Note, note), path) << note;
    for (const int unused : {0, 10, 19, 89, 90, 99}) EXPECT_EQ(PathAt(p, Kind::Note, unused), "") << unused;
    const std::vector<std::pair<int, std::string>> ccs = {{91, "play"}, {92, "stop"},   {98, "steptime/seconds/up"},
                                                          {89, "tap"},  {79, "strobe"}, {69, ""}};
    for (const auto& [cc, path] : ccs) EXPECT_EQ(PathAt(p, Kind::Cc, cc), path) << cc;

    EXPECT_EQ(Led(p, *Bound(p, Kind::Note, 82), true), (std::vector<std::uint8_t>{0x90, 82, 5}));   // red
    EXPECT_EQ(Led(p, *Bound(p, Kind::Note, 82), false), (std::vector<std::uint8_t>{0x90, 82, 7}));  // dark red
    EXPECT_EQ(Led(p, *Bound(p, Kind::Cc, 91), true), (std::vector<std::uint8_t>{0xB0, 91, 21}));    // green
    EXPECT_EQ(Led(p, *Bound(p, Kind::Cc, 92), true), (std::vector<std::uint8_t>{0xB0, 92, 5}));
}

}  // namespace
}  // namespace lumiroute::testing
