// SPDX-License-Identifier: GPL-3.0-or-later
// A pad controller as a remote: midi.conf read and rewritten by hand's rules, each Note
// and CC driving the window through the remote core as OSC does, the pads lit from the
// state feed, and the learn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "remote/midi_mapping.h"
#include "remote/midi_profiles.h"
#include "remote/midi_settings.h"
#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using remote::MidiBinding;
using remote::MidiMapping;
using remote::MidiMessage;
using remote::MidiSession;
using Kind = MidiBinding::Kind;

}  // namespace
}  // namespace lumiroute::testing
namespace lumiroute::remote {
void PrintTo(const MidiMessage& m, std::ostream* os) {
    for (const std::uint8_t b : m.bytes) *os << std::hex << int{b} << ' ';
}
}  // namespace lumiroute::remote
namespace lumiroute::testing {
namespace {

MidiMessage Bytes(std::initializer_list<std::uint8_t> b) { return {b}; }

MidiMapping Parse(const std::string& text, std::string* err = nullptr) {
    std::ostringstream out;
    MidiMapping m = remote::ParseMidiConf(text, "midi.conf", out);
    if (err != nullptr) *err = out.str();
    return m;
}

// ---- midi.conf ----

TEST(MidiConf, ReadsEachFormAndNamesEachBadLine) {
    std::string err;
    const MidiMapping m = Parse(
        "# my pads\n"
        "profile = apc-mini          # start from it\n"
        "note 1 56 = colour/3\n"
        "cc 1 48 = speed\r\n"
        "cc 2 49 50 = pantilt\n"
        "note 16 127 = none\n"
        "\n"
        "note 0 5 = play\n"        // 8: channel 0
        "note 1 128 = play\n"      // 9: note out of range
        "cc 1 7 7 = speed\n"       // 10: a pair of one CC
        "note 1 5 6 = play\n"      // 11: a note takes no second number
        "pad 1 5 = play\n"         // 12
        "note 1 5 = Play Now\n"    // 13: no path
        "profile = apc-maxi\n"     // 14
        "note 1 5\n"               // 15
        "note 1 56 = colour/4\n",  // a later line for the same element wins
        &err);
    EXPECT_EQ(m.profile, "apc-mini");
    const std::vector<MidiBinding> expected = {
        {Kind::Note, 1, 56, -1, "colour/4", std::nullopt},
        {Kind::Cc, 1, 48, -1, "speed", std::nullopt},
        {Kind::CcPair, 2, 49, 50, "pantilt", std::nullopt},
        {Kind::Note, 16, 127, -1, "none", std::nullopt},
    };
    EXPECT_EQ(m.bindings, expected);
    std::istringstream lines(err);
    std::vector<std::string> said;
    for (std::string l; std::getline(lines, l);) said.push_back(l);
    ASSERT_EQ(said.size(), 8U) << err;
    for (std::size_t k = 0; k < said.size(); ++k)
        EXPECT_EQ(said[k].rfind("midi.conf:" + std::to_string(8 + k) + ": ", 0), 0U) << said[k];
    EXPECT_NE(said[6].find("known: apc-mini"), std::string::npos) << said[6];
}

TEST(MidiConf, APairReplacesTheSingleCcsItCovers) {
    const MidiMapping m = Parse("cc 1 48 = speed\ncc 1 49 = strobe/speed\ncc 1 48 49 = pantilt\n");
    ASSERT_EQ(m.bindings.size(), 1U);
    EXPECT_EQ(m.bindings[0].Element(), "cc 1 48 49");
}

TEST(MidiConf, RewriteKeepsCommentsAndLinesStillMapped) {
    const std::string old =
        "# Friday's pads\n"
        "profile = apc-mini   # the shipped one\n"
        "\n"
        "note 1 56 = colour/3   # red\n"
        "note 1 57 = colour/4\n"
        "nonsense that the reader reports\n"
        "cc 1 48 = speed  # the big fader\n";
    MidiMapping m = Parse(old);
    m.bindings.erase(m.bindings.begin() + 1);  // note 1 57 removed
    m.bindings[0].path = "colour/5";           // note 1 56 learned anew
    m.bindings.push_back({Kind::Note, 1, 98, -1, "tap", std::nullopt});
    EXPECT_EQ(remote::WriteMidiConf(m, old),
              "# Friday's pads\n"
              "profile = apc-mini   # the shipped one\n"
              "\n"
              "note 1 56 = colour/5   # red\n"
              "nonsense that the reader reports\n"
              "cc 1 48 = speed  # the big fader\n"
              "note 1 98 = tap\n");
    // Written from nothing, and read back as the same mapping.
    const std::string fresh = remote::WriteMidiConf(m, "");
    EXPECT_EQ(fresh, "profile = apc-mini\nnote 1 56 = colour/5\ncc 1 48 = speed\nnote 1 98 = tap\n");
    EXPECT_EQ(Parse(fresh).bindings, m.bindings);
}

TEST(MidiConf, FileLinesGoOverTheProfile) {
    const MidiMapping resolved =
        remote::ResolveMidiMapping(Parse("profile = apc-mini\nnote 1 56 = play\nnote 1 57 = none\n"));
    const MidiMapping& profile = remote::FindMidiProfile("apc-mini")->mapping;
    EXPECT_EQ(resolved.bindings.size(), profile.bindings.size() - 1);
    auto find = [&](int note) -> const MidiBinding* {
        for (const MidiBinding& b : resolved.bindings)
            if (b.kind == Kind::Note && b.number == note) return &b;
        return nullptr;
    };
    ASSERT_NE(find(56), nullptr);
    EXPECT_EQ(find(56)->path, "play");
    EXPECT_EQ(find(57), nullptr);
    EXPECT_EQ(resolved.default_led, profile.default_led);
}

TEST(MidiConf, PathInConfigHomeElseHome) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = xdg != nullptr ? xdg : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(remote::MidiConfPath(), "/tmp/cfg/lumiroute/midi.conf");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        EXPECT_EQ(remote::MidiConfPath(), std::filesystem::path(home) / ".config/lumiroute/midi.conf");
    if (xdg != nullptr)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(MidiConf, LearnPathOfWindowControls) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"VFarbe3", "colour/3"},
        {"HFarbe8", "halfcolour/8"},
        {"VeloBar1", "speed"},
        {"Image1", "pantilt"},
        {"Beam1", "pantilt"},
        {"ComboBoxShow", "scene"},
        {"StrobeBut", "shutter/strobe"},
        {"RotLinksBut", "rotation/left"},
        {"BtnPlay", "play"},
        {"Label14", std::nullopt},
    };
    for (const auto& [control, path] : cases) EXPECT_EQ(remote::LearnPathOf(control), path) << control;
}

// ---- the session over a program ----

struct Pads {
    explicit Pads(const std::string& conf) : session(rig.core, Parse(conf)) {}
    MidiSession::Receipt Send(std::initializer_list<std::uint8_t> b) { return session.Receive(Bytes(b), 0); }
    bool Down(const std::string& button) { return rig.program.Window.Get<SpeedButton>(button).Down(); }
    int Bar(const std::string& bar) { return rig.program.Window.Get<ScrollBar>(bar).Position(); }
    std::vector<remote::Value> Feed(const std::string& path) {
        for (const remote::Change& c : rig.core.Feed().Snapshot())
            if (c.path == path) return c.values;
        return {};
    }
    RemoteRig rig;
    MidiSession session;
};

TEST(MidiSession, NotesPressAndVelocityZeroIsARelease) {
    Pads p("note 1 56 = colour/3\nnote 1 60 = strobe\nnote 3 10 = stop\n");
    EXPECT_EQ(p.Send({0x90, 56, 100}).run, 1);
    EXPECT_TRUE(p.Down("VFarbe3"));
    // A held strobe: down on the press, ended by the release, whichever form it takes.
    for (const std::uint8_t release : {std::uint8_t{0x90}, std::uint8_t{0x80}}) {
        p.Send({0x90, 60, 127});
        EXPECT_TRUE(p.Down("StrobeBut"));
        p.Send({release, 60, 0});
        EXPECT_FALSE(p.Down("StrobeBut")) << int{release};
        EXPECT_TRUE(p.Down("ShutOpenBut"));
    }
    // Another channel, an unknown note: nothing.
    const auto other = p.Send({0x91, 56, 100});
    EXPECT_EQ(other.unmapped, 1);
    // What the window refuses, MIDI is refused too: STOP while nothing plays.
    const auto stop = p.Send({0x92, 10, 100});
    EXPECT_EQ(stop.refused, 1);
    EXPECT_NE(stop.reason.find("disabled"), std::string::npos) << stop.reason;
}

TEST(MidiSession, CcsSetLevelsAcrossTheRange) {
    Pads p("cc 1 48 = speed\ncc 1 49 50 = pantilt\ncc 1 7 39 = colourscroll/speed\ncc 1 64 = gobo/2\n");
    const auto [min, max] = *p.rig.core.LevelRange("speed");
    p.Send({0xB0, 48, 127});
    EXPECT_EQ(p.Bar("VeloBar1"), max);
    p.Send({0xB0, 48, 0});
    EXPECT_EQ(p.Bar("VeloBar1"), min);

    // Two CCs: pan, then tilt, each leaving the other axis where it stands.
    p.Send({0xB0, 49, 127});
    EXPECT_EQ(p.Feed("pantilt"), (std::vector<remote::Value>{255, 128}));
    p.Send({0xB0, 50, 0});
    EXPECT_EQ(p.Feed("pantilt"), (std::vector<remote::Value>{255, 0}));

    // 14 bits: the MSB alone, then refined by its LSB.
    const auto [cmin, cmax] = *p.rig.core.LevelRange("colourscroll/speed");
    p.Send({0xB0, 7, 64});
    EXPECT_EQ(p.Bar("BarColorScroll"), cmin + static_cast<int>(std::lround(8192.0 / 16383 * (cmax - cmin))));
    p.Send({0xB0, 39, 127});
    EXPECT_EQ(p.Bar("BarColorScroll"), cmin + static_cast<int>(std::lround(8319.0 / 16383 * (cmax - cmin))));

    // A CC onto a button presses once on the way up through 64 and releases below.
    EXPECT_EQ(p.Send({0xB0, 64, 127}).run, 1);
    EXPECT_TRUE(p.Down("Gobo2But"));
    EXPECT_EQ(p.Send({0xB0, 64, 100}).run, 0);
    EXPECT_EQ(p.Send({0xB0, 64, 10}).run, 1);  // the release, ignored by the window
}

TEST(MidiSession, AFloodOfMovesRunsTheLatestOnce) {
    Pads p("cc 1 48 = speed\nnote 1 56 = colour/3\n");
    std::vector<MidiMessage> batch;
    for (int k = 0; k < 1000; ++k) batch.push_back(Bytes({0xB0, 48, static_cast<std::uint8_t>(k % 128)}));
    batch.push_back(Bytes({0x90, 56, 1}));  // a press between moves keeps its place
    batch.push_back(Bytes({0xB0, 48, 127}));
    batch.push_back(Bytes({0xF8}));  // a clock on the same port
    const auto r = p.session.Receive(batch, 0);
    EXPECT_EQ(r.run, 3);
    EXPECT_EQ(r.unmapped, 1);
    EXPECT_EQ(p.Bar("VeloBar1"), p.rig.core.LevelRange("speed")->second);
    EXPECT_TRUE(p.Down("VFarbe3"));
}

TEST(MidiSession, PadsAreLitAtConnectOnChangesAndCoalesced) {
    Pads p("note 1 56 = colour/1\nnote 1 57 = colour/2\ncc 1 48 = speed\n");
    EXPECT_FALSE(p.session.NextDue(0));
    p.session.Connect(0);
    ASSERT_EQ(p.session.NextDue(0), 0);
    // Every lit element once, nothing for the fader; colour 1 is down after start-up.
    EXPECT_EQ(p.session.Flush(0), (std::vector<MidiMessage>{remote::NoteOn(1, 56, 127), remote::NoteOn(1, 57, 0)}));
    EXPECT_FALSE(p.session.NextDue(0));

    // A click at the desk lights the pad: both colours change, in one update.
    p.rig.Click("VFarbe2");
    ASSERT_TRUE(p.session.NextDue(1));
    const auto sent = *p.session.NextDue(1);
    const std::vector<MidiMessage> both = {remote::NoteOn(1, 56, 0), remote::NoteOn(1, 57, 127)};
    EXPECT_EQ(p.session.Flush(sent), both);

    // Faster than 44 updates a second: held back, then only the latest of each pad.
    p.rig.Click("VFarbe1");
    p.rig.Click("VFarbe2");
    p.rig.Click("VFarbe1");
    const auto due = *p.session.NextDue(sent + 1);
    EXPECT_GT(due, sent + 1);
    EXPECT_TRUE(p.session.Flush(sent + 1).empty());
    std::vector<MidiMessage> latest = p.session.Flush(due);
    std::sort(latest.begin(), latest.end(),
              [](const MidiMessage& a, const MidiMessage& b) { return a.bytes < b.bytes; });
    EXPECT_EQ(latest, (std::vector<MidiMessage>{remote::NoteOn(1, 56, 127), remote::NoteOn(1, 57, 0)}));
}

TEST(MidiSession, PlayAndStopAreLitWhileAScenePlays) {
    Pads p("note 1 3 = play\nnote 1 4 = stop\nnote 1 5 = step/forward\nnote 1 6 = colour/1\n");
    Program& program = p.rig.program;
    for (int step = 1; step <= 2; ++step) {
        program.Show.Set(plTime, step, 1, 500);
        for (int plane = plPan; plane <= plEffect; ++plane) program.Show.Set(plane, step, 1, 128);
    }
    program.Show.Set(plSteps, 1, 1, 2);
    p.session.Connect(0);
    // Idle: PLAY and STOP dark, a step forward not to be had.
    EXPECT_EQ(p.session.Flush(0), (std::vector<MidiMessage>{remote::NoteOn(1, 6, 127), remote::NoteOn(1, 3, 0),
                                                            remote::NoteOn(1, 4, 0), remote::NoteOn(1, 5, 0)}));
    program.Input([&] { program.Window.Get<ComboBox>("ComboBoxShow").Select(0); });
    p.Send({0x90, 3, 127});
    std::vector<MidiMessage> playing = p.session.Flush(100);
    EXPECT_NE(std::find(playing.begin(), playing.end(), remote::NoteOn(1, 3, 127)), playing.end());
    EXPECT_NE(std::find(playing.begin(), playing.end(), remote::NoteOn(1, 4, 127)), playing.end());
    // The steps go by without a word to the pads; STOP from the controller darkens them.
    p.rig.clock.Advance(1200);
    EXPECT_FALSE(p.session.NextDue(p.rig.clock.Now()));
    p.Send({0x90, 4, 127});
    const std::vector<MidiMessage> stopped = p.session.Flush(p.rig.clock.Now());
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), remote::NoteOn(1, 3, 0)), stopped.end());
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), remote::NoteOn(1, 4, 0)), stopped.end());
}

TEST(MidiSession, ANewMappingRelightsAndDarkensWhatLeft) {
    Pads p("profile = launchpad-mini-mk3\n");
    p.session.Connect(0);
    const std::vector<MidiMessage> hello = p.session.Flush(0);
    ASSERT_FALSE(hello.empty());
    EXPECT_EQ(hello[0].bytes.front(), 0xF0);  // Programmer mode first
    EXPECT_GT(hello.size(), 60U);

    // colour/1's pad (note 81) taken out: it goes dark, the others are sent again.
    p.session.SetMapping(Parse("profile = launchpad-mini-mk3\nnote 1 81 = none\n"), 1000);
    const std::vector<MidiMessage> again = p.session.Flush(1000);
    EXPECT_NE(std::find(again.begin(), again.end(), remote::NoteOn(1, 81, 0)), again.end());
    EXPECT_EQ(again.size(), hello.size() - 1);  // no hello this time; 81 dark instead of lit
}

TEST(MidiSession, LearnBindsTheNextElementInsteadOfRunningIt) {
    Pads p("profile = apc-mini\n");
    int changed = 0;
    p.session.OnMappingChanged = [&changed] { ++changed; };
    p.session.Arm("colour/5");
    const auto learned = p.Send({0x90, 3, 127});
    EXPECT_EQ(learned.learned, 1);
    EXPECT_FALSE(p.Down("VFarbe5"));
    EXPECT_FALSE(p.session.Armed());
    EXPECT_EQ(p.session.Mapping().bindings,
              (std::vector<MidiBinding>{{Kind::Note, 1, 3, -1, "colour/5", std::nullopt}}));
    p.Send({0x80, 3, 0});
    p.Send({0x90, 3, 127});
    EXPECT_TRUE(p.Down("VFarbe5"));

    // Two faders for the pad; a control's MSB followed by its LSB for a level.
    p.session.Arm("pantilt");
    p.Send({0xB0, 20, 5});
    p.Send({0xB0, 20, 6});  // the same fader moving on
    p.Send({0xB0, 21, 9});
    p.session.Arm("speed");
    p.Send({0xB0, 7, 64});
    p.Send({0xB0, 39, 0});
    const std::vector<MidiBinding>& b = p.session.Mapping().bindings;
    ASSERT_EQ(b.size(), 3U);
    EXPECT_EQ(b[1].Element() + " = " + b[1].path, "cc 1 20 21 = pantilt");
    EXPECT_EQ(b[2].Element() + " = " + b[2].path, "cc 1 7 39 = speed");
    EXPECT_EQ(changed, 4);  // the note, the pair, the CC and its upgrade to 14 bits

    // Removing a profile's pad writes it out of the profile.
    std::size_t row = 0;
    while (p.session.Resolved().bindings[row].Element() != "note 1 56") ++row;
    p.session.Remove(row, 0);
    EXPECT_EQ(p.session.Mapping().bindings.back().Element() + " = " + p.session.Mapping().bindings.back().path,
              "note 1 56 = none");
    EXPECT_EQ(p.Send({0x90, 56, 127}).unmapped, 1);
}

}  // namespace
}  // namespace lumiroute::testing

namespace lumiroute::testing {
namespace {

TEST(MidiSettings, PortAndSystemFromTheSettingsFile) {
    struct Case {
        const char* text;
        std::string port;
        remote::MidiApi api;
        const char* problem;  // the start of it
    };
    const Case cases[] = {
        {"", "", remote::MidiApi::Default, ""},
        {"midi = APC MINI\nmidi_api = jack\n", "APC MINI", remote::MidiApi::Jack, ""},
        {"midi_api = alsa\n", "", remote::MidiApi::Alsa, ""},
        {"midi = Launchpad\nmidi_api = jack\nmidi_api = coreaudio\n", "Launchpad", remote::MidiApi::Default,
         "lumiroute.conf:3: midi_api = \"coreaudio\": expected alsa or jack"},
    };
    for (const Case& c : cases) {
        Settings settings = Settings::FromText(c.text, "lumiroute.conf");
        const remote::MidiSettings s = remote::ReadMidiSettings(settings);
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_EQ(s.api, c.api) << c.text;
        EXPECT_EQ(s.problem, c.problem) << c.text;
    }
}

}  // namespace
}  // namespace lumiroute::testing
