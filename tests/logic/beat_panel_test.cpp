// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's side of the beat clock: the words the remotes send and what the feed
// tells them, the lamp that moves only when somebody shows it, and a failing device
// that leaves the clock as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using remote::Change;
using remote::Outcome;
using remote::Refusal;
using remote::Value;

struct BeatRig : RemoteRig {
    BeatRig() {
        program.Now = [this] { return static_cast<double>(clock.Now()); };
        program.Beats.OnSourceChosen = [this](BeatSource s) { chosen.push_back(s); };
        program.Beats.OnOperatorTempo = [this](double bpm, double t, double) { operator_tempo.push_back({bpm, t}); };
        program.Beats.OnInBeats = [this, play = program.Beats.OnInBeats](bool on) {
            in_beats.push_back(on);
            play(on);
        };
        core.Feed().Listen([this](const Change& c) { changes.push_back(c); });
    }
    std::vector<Value> Shown(const std::string& path) {
        for (const Change& c : core.Feed().Snapshot())
            if (c.path == path) return c.values;
        ADD_FAILURE() << "the feed has no " << path;
        return {};
    }
    int ChangesOf(const std::string& path) const {
        int n = 0;
        for (const Change& c : changes) n += c.path == path ? 1 : 0;
        return n;
    }
    std::vector<BeatSource> chosen;
    std::vector<std::pair<double, double>> operator_tempo;
    std::vector<bool> in_beats;
    std::vector<Change> changes;
};

TEST(BeatPanel, TheTempoReadsWithOneDecimalAndAComma) {
    const std::pair<double, const char*> cases[] = {
        {128.0, "128,0 BPM"}, {127.96, "128,0 BPM"}, {99.94, "99,9 BPM"}, {30.0, "30,0 BPM"}, {300.0, "300,0 BPM"}};
    for (const auto& [bpm, text] : cases) EXPECT_EQ(TempoText(bpm), text) << bpm;
}

// Each word as a remote sends it: what the core answers, and what the feed then shows.
TEST(BeatPanel, TheRemoteWordsTakeWhatTheDialogTakesAndTheFeedFollows) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::vector<Value>>> before;
        const char* path;
        std::vector<Value> args;
        Outcome outcome;
        Refusal refusal;
        const char* shown_path;
        std::vector<Value> shown;
    };
    const std::vector<Case> cases = {
        {"a tempo", {}, "bpm", {128.5F}, Outcome::Done, Refusal::None, "bpm", {128.5F}},
        {"a whole tempo", {}, "bpm", {90}, Outcome::Done, Refusal::None, "bpm", {90.0F}},
        {"below the range", {}, "bpm", {29.9F}, Outcome::Refused, Refusal::OutOfRange, "bpm", {120.0F}},
        {"above the range", {}, "bpm", {301}, Outcome::Refused, Refusal::OutOfRange, "bpm", {120.0F}},
        {"no number", {}, "bpm", {std::string("fast")}, Outcome::Refused, Refusal::WrongArguments, "bpm", {120.0F}},
        {"twice", {{"bpm", {100}}}, "bpm/double", {}, Outcome::Done, Refusal::None, "bpm", {200.0F}},
        {"half", {{"bpm", {100}}}, "bpm/half", {1}, Outcome::Done, Refusal::None, "bpm", {50.0F}},
        {"twice at the top stays in range",
         {{"bpm", {200}}},
         "bpm/double",
         {},
         Outcome::Done,
         Refusal::None,
         "bpm",
         {300.0F}},
        {"a release", {}, "bpm/double", {0}, Outcome::Ignored, Refusal::None, "bpm", {120.0F}},
        {"in beats", {}, "beat", {1}, Outcome::Done, Refusal::None, "beat", {1}},
        {"out of beats", {{"beat", {1}}}, "beat", {false}, Outcome::Done, Refusal::None, "beat", {0}},
        {"neither on nor off", {}, "beat", {2}, Outcome::Refused, Refusal::OutOfRange, "beat", {0}},
        {"a source by word",
         {},
         "beat/source",
         {std::string("link")},
         Outcome::Done,
         Refusal::None,
         "beat/source",
         {std::string("link")}},
        {"a source by number",
         {},
         "beat/source",
         {2},
         Outcome::Done,
         Refusal::None,
         "beat/source",
         {std::string("audio")}},
        {"midi",
         {},
         "beat/source",
         {std::string("midi")},
         Outcome::Done,
         Refusal::None,
         "beat/source",
         {std::string("midi")}},
        {"no such source",
         {},
         "beat/source",
         {std::string("radio")},
         Outcome::Refused,
         Refusal::OutOfRange,
         "beat/source",
         {std::string("tap")}},
        {"a number beyond them",
         {},
         "beat/source",
         {5},
         Outcome::Refused,
         Refusal::OutOfRange,
         "beat/source",
         {std::string("tap")}},
        {"the count is not sent", {}, "beat/count", {1}, Outcome::Refused, Refusal::UnknownCommand, "beat/count", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatRig r;
        for (const auto& [path, args] : c.before) ASSERT_TRUE(r.Run(path, args).Ok());
        const remote::Reply reply = r.Run(c.path, c.args);
        EXPECT_EQ(reply.outcome, c.outcome) << reply.reason;
        EXPECT_EQ(reply.refusal, c.refusal) << reply.reason;
        EXPECT_EQ(r.Shown(c.shown_path), c.shown);
    }
}

TEST(BeatPanel, WhatTheOperatorSetsReachesTheHooksOnce) {
    BeatRig r;
    r.clock.Advance(1000);
    ASSERT_TRUE(r.Run("bpm", {140}).Ok());
    ASSERT_EQ(r.operator_tempo.size(), 1U);
    EXPECT_DOUBLE_EQ(r.operator_tempo[0].first, 140.0);
    EXPECT_DOUBLE_EQ(r.operator_tempo[0].second, 1000.0);

    ASSERT_TRUE(r.Run("beat/source", {std::string("audio")}).Ok());
    ASSERT_TRUE(r.Run("beat/source", {std::string("audio")}).Ok());  // chosen already: no restart
    ASSERT_TRUE(r.Run("beat/source", {std::string("tap")}).Ok());
    EXPECT_EQ(r.chosen, (std::vector<BeatSource>{BeatSource::Audio, BeatSource::Tap}));

    ASSERT_TRUE(r.Run("beat", {1}).Ok());
    ASSERT_TRUE(r.Run("beat", {1}).Ok());
    EXPECT_TRUE(r.program.Player.InBeats());
    ASSERT_TRUE(r.Run("beat", {0}).Ok());
    EXPECT_EQ(r.in_beats, (std::vector<bool>{true, false}));
    EXPECT_FALSE(r.program.Player.InBeats());
}

// Steady taps set the tempo, on the program's clock as the remote reaches it.
TEST(BeatPanel, TapsOverTheRemoteSetTheTempo) {
    BeatRig r;
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(r.Run("tap").Ok());
        r.clock.Advance(400);
    }
    EXPECT_NEAR(r.program.Beat.Bpm(), 150.0, 0.05);
    EXPECT_EQ(r.Shown("bpm"), std::vector<Value>{150.0F});
    EXPECT_EQ(r.program.Beats.State().tempo, "150,0 BPM");
}

// The lamp moves when it is shown and only then: nothing in the logic wakes for it.
TEST(BeatPanel, TheLampMovesOnlyWhenShownAndAimsAtTheNextBeat) {
    BeatRig r;
    BeatPanel& panel = r.program.Beats;
    ASSERT_TRUE(r.Run("bpm", {120}).Ok());
    r.changes.clear();
    r.clock.Advance(10'000);
    EXPECT_EQ(r.ChangesOf("beat/count"), 0) << "no lamp shown, nothing told";

    // At 120 BPM a beat every 500 ms; the clock's beat 0 fell at 0 ms.
    const double beat_zero = r.program.Beat.TimeOfBeat(std::round(r.program.Beat.BeatAt(10'000)));
    panel.ShowBeat(beat_zero);
    r.changes.clear();
    std::vector<Value> seen;
    double t = beat_zero;
    for (int k = 0; k < 5; ++k) {
        panel.ShowBeat(t);
        seen.push_back(r.Shown("beat/count")[0]);
        const double next = panel.NextBeatTime(t);
        EXPECT_NEAR(next - t, 500.0, 1e-6) << "a beat that falls now is the one shown";
        EXPECT_NEAR(panel.NextBeatTime(t + 250.0), next, 1e-6);
        t = next;
    }
    // Four to the bar, and round again.
    ASSERT_EQ(seen.size(), 5U);
    for (int k = 0; k < 4; ++k) EXPECT_NE(seen[k], seen[(k + 1) % 4]);
    EXPECT_EQ(seen[0], seen[4]);
    EXPECT_EQ(r.ChangesOf("beat/count"), 4);
    // Shown twice in one beat: told once.
    panel.ShowBeat(t - 250.0);
    EXPECT_EQ(r.ChangesOf("beat/count"), 4);
}

// A device that fails says so in the dialog's word; the clock keeps its tempo and phase,
// the operator can tap at once, and the device's word returns when it works again.
TEST(BeatPanel, AFailingDeviceLeavesTheClockAndSaysWhy) {
    BeatRig r;
    BeatPanel& panel = r.program.Beats;
    ASSERT_TRUE(r.Run("bpm", {128}).Ok());
    ASSERT_TRUE(r.Run("beat/source", {std::string("audio")}).Ok());
    EXPECT_TRUE(panel.State().listening);
    const double beat_at = r.program.Beat.BeatAt(5000);

    r.program.Input([&] { panel.DeviceFailed(BeatSource::Audio, "Fehler: kein Soundserver"); });
    EXPECT_EQ(panel.State().status, "Fehler: kein Soundserver");
    EXPECT_EQ(r.program.Beat.Bpm(), 128.0);
    EXPECT_DOUBLE_EQ(r.program.Beat.BeatAt(5000), beat_at);
    // A device not chosen has no say.
    r.program.Input([&] { panel.DeviceFailed(BeatSource::Link, "Fehler: kein Peer"); });
    EXPECT_EQ(panel.State().status, "Fehler: kein Soundserver");

    BeatReport ok;
    ok.kind = BeatReport::Status;
    ok.ok = 1;
    r.program.Input([&] { panel.Report(BeatSource::Audio, ok, 6000); });
    EXPECT_NE(panel.State().status, "Fehler: kein Soundserver");

    ASSERT_TRUE(r.Run("tap").Ok());
    EXPECT_EQ(r.Shown("beat/confidence"), std::vector<Value>{static_cast<float>(panel.State().confidence)});
    ASSERT_TRUE(r.Run("beat/source", {std::string("tap")}).Ok());
    EXPECT_FALSE(panel.State().listening);
    EXPECT_EQ(r.Shown("beat/confidence"), std::vector<Value>{0.0F});
}

}  // namespace
}  // namespace lumiroute::testing
