// SPDX-License-Identifier: GPL-3.0-or-later
// The remote core: every command does what the matching click, drag or bar move does
// (the same DMX calls, the same window), refuses what the window refuses, and the
// state feed reports changes whatever made them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using remote::Change;
using remote::Outcome;
using remote::Refusal;
using remote::Value;

void Move(RemoteRig& r, const std::string& bar, int position) {
    r.program.Input([&] { r.program.Window.Get<ScrollBar>(bar).SetPosition(position); });
}
// One drag on the pad to x, y, as one event, like a remote's move.
void Drag(RemoteRig& r, int x, int y) {
    r.program.Input([&] {
        ImagePad& pad = r.program.Window.Image1;
        pad.MouseDown(MouseButton::Left, x, y);
        pad.MouseMove(x, y);
        pad.MouseUp(MouseButton::Left, x, y);
    });
}
void Select(RemoteRig& r, int scene) {
    r.program.Input([&] { r.program.Window.Get<ComboBox>("ComboBoxShow").Select(scene - 1); });
}
// A rig that follows, as its file would set it before start-up or the dialog's OK after.
RigSettings FollowingRig(std::initializer_list<std::pair<int, RigSlot>> slots) {
    RigSettings rig;
    rig.follow_selected = true;
    for (const auto& [slot, setup] : slots) rig.by_slot.at(slot) = setup;
    return rig;
}
void SetRig(RemoteRig& r, const RigSettings& rig) {
    r.program.Input([&] { r.program.ScannerRig.SetRig(rig); });
}
// Scene 1 recorded with two steps, so that it plays.
void RecordScene(RemoteRig& r) {
    r.Click("BtnEdit");
    r.Click("BtnStepVor");
    r.Click("BtnEnd");
}

// ---- commands give what the window's own input gives ----

struct SameAsDesk {
    const char* name;
    std::function<void(RemoteRig&)> before;  // on both rigs, then forgotten
    std::string path;
    std::vector<Value> args;
    std::function<void(RemoteRig&)> desk;
};

TEST(RemoteCore, CommandsGiveTheFramesAndWindowOfTheMatchingInput) {
    auto nothing = [](RemoteRig&) {};
    auto click = [](const char* name) { return [name](RemoteRig& r) { r.Click(name); }; };
    auto move = [](const char* bar, int p) { return [bar, p](RemoteRig& r) { Move(r, bar, p); }; };
    auto drag = [](int x, int y) { return [x, y](RemoteRig& r) { Drag(r, x, y); }; };
    const std::vector<SameAsDesk> rows = {
        {"colour by index", nothing, "colour", {3}, click("VFarbe3")},
        {"colour by button", nothing, "colour/3", {}, click("VFarbe3")},
        {"colour, TouchOSC press", nothing, "colour/8", {1.0F}, click("VFarbe8")},
        {"colour as float index", nothing, "colour", {2.0F}, click("VFarbe2")},
        {"half colour", nothing, "halfcolour", {5}, click("HFarbe5")},
        {"colour scroll", nothing, "colourscroll", {true}, click("FarbDurchlauf")},
        {"scroll speed, parked", nothing, "colourscroll/speed", {200}, move("BarColorScroll", 200)},
        {"scroll speed, live", click("FarbDurchlauf"), "colourscroll/speed", {1.0F}, move("BarColorScroll", 255)},
        {"speed bar", nothing, "speed", {100}, move("VeloBar1", 100)},
        {"speed bar as fader", nothing, "speed", {0.5F}, move("VeloBar1", 116)},
        {"speed preset", nothing, "speed/med", {}, click("SpeedButMed")},
        {"speed bar after a preset", click("SpeedButLow"), "speed", {10}, move("VeloBar1", 10)},
        {"gobo", nothing, "gobo", {7}, click("Gobo7But")},
        {"rotation by word", nothing, "rotation", {std::string("left")}, click("RotLinksBut")},
        {"rotation by name", nothing, "rotation/right", {}, click("RotRechtsBut")},
        {"rotation by number", nothing, "rotation/2", {1}, click("RotStopBut")},
        {"left rotation bar, live", click("RotLinksBut"), "rotation/left/speed", {0}, move("RotLinksBar", 0)},
        {"right rotation bar, parked", nothing, "rotation/right/speed", {130}, move("RotRechtsBar", 130)},
        {"shutter closed", nothing, "shutter", {std::string("closed")}, click("ShutCloseBut")},
        {"one flash", nothing, "shutter/flash", {}, click("ShutFlashBut")},
        {"strobe as the shutter's word", nothing, "shutter", {std::string("strobe")}, click("StrobeBut")},
        {"strobe on", nothing, "strobe", {1}, click("StrobeBut")},
        {"strobe off opens", click("StrobeBut"), "strobe", {0}, click("ShutOpenBut")},
        {"strobe bar, live", click("StrobeBut"), "strobe/speed", {10}, move("ShutterBar", 10)},
        {"effect", nothing, "effect", {5}, click("EffPrismBut")},
        {"pan alone", nothing, "pan", {200}, drag(200, 128)},
        {"tilt as fader", nothing, "tilt", {1.0F}, drag(128, 255)},
        {"pan/tilt pad", nothing, "pantilt", {0.0F, 0.5F}, drag(0, 128)},
        {"reset", nothing, "reset", {}, click("ResetBut")},
        {"scene", nothing, "scene", {4}, [](RemoteRig& r) { Select(r, 4); }},
        {"scene button", nothing, "scene/20", {1}, [](RemoteRig& r) { Select(r, 20); }},
        {"edit", nothing, "edit", {}, click("BtnEdit")},
        {"step forward", click("BtnEdit"), "step/forward", {}, click("BtnStepVor")},
        {"step time", click("BtnEdit"), "steptime/tenths/down", {}, click("BtnMsecMin")},
        {"end scene", [](RemoteRig& r) { r.Click("BtnEdit"), r.Click("BtnStepVor"); }, "end", {}, click("BtnEnd")},
        {"play", [](RemoteRig& r) { RecordScene(r); }, "play", {}, click("BtnPlay")},
        {"stop", [](RemoteRig& r) { RecordScene(r), r.Click("BtnPlay"); }, "stop", {}, click("BtnStop")},
        {"slot toggle, rig not following", nothing, "slot/3", {}, click("SpeedButton20")},
        {"slot 1's toggle", nothing, "slot/1", {}, click("SpeedButton18")},
        {"slot starts following",
         [](RemoteRig& r) {
             SetRig(r, FollowingRig({{3, {.follows = false, .mounting = {.invert_pan = true}}}}));
         },
         "slot/3",
         {1.0F},
         click("SpeedButton20")},
        {"slot stops following",
         [](RemoteRig& r) {
             SetRig(r, FollowingRig({{8, {.follows = true, .mounting = {.swap = true}}}}));
         },
         "slot/8",
         {},
         click("SpeedButton25")},
    };
    for (const SameAsDesk& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteRig by_remote, by_desk;
        for (RemoteRig* r : {&by_remote, &by_desk}) {
            row.before(*r);
            r->dmx.Clear();
        }
        const remote::Reply reply = by_remote.Run(row.path, row.args);
        EXPECT_EQ(reply.outcome, Outcome::Done) << reply.reason;
        row.desk(by_desk);
        EXPECT_EQ(by_remote.dmx.calls, by_desk.dmx.calls);
        EXPECT_EQ(by_remote.core.Feed().Snapshot(), by_desk.core.Feed().Snapshot());
        // And time goes on alike (a reset ends, a scene plays on).
        for (RemoteRig* r : {&by_remote, &by_desk}) r->clock.Advance(2500);
        EXPECT_EQ(by_remote.dmx.calls, by_desk.dmx.calls);
        EXPECT_EQ(by_remote.core.Feed().Snapshot(), by_desk.core.Feed().Snapshot());
    }
}

TEST(RemoteCore, AButtonsReleaseIsIgnored) {
    for (const Value& release : {Value{0}, Value{0.0F}, Value{false}}) {
        RemoteRig r;
        const auto reply = r.Run("colour/3", {release});
        EXPECT_EQ(reply.outcome, Outcome::Ignored);
        EXPECT_TRUE(reply.Ok());
        EXPECT_TRUE(r.dmx.calls.empty());
        EXPECT_FALSE(r.program.Window.Get<SpeedButton>("VFarbe3").Down());
    }
}

// ---- refusals: nothing changes, and the reply says why ----

struct Refused {
    const char* name;
    std::function<void(RemoteRig&)> before;
    std::string path;
    std::vector<Value> args;
    Refusal why;
};

TEST(RemoteCore, RefusesWhatTheWindowRefusesAndChangesNothing) {
    auto nothing = [](RemoteRig&) {};
    auto click = [](const char* name) { return [name](RemoteRig& r) { r.Click(name); }; };
    auto playing = [](RemoteRig& r) { RecordScene(r), r.Click("BtnPlay"); };
    const std::vector<Refused> rows = {
        {"unknown word", nothing, "colours", {3}, Refusal::UnknownCommand},
        {"a file command", nothing, "open", {}, Refusal::UnknownCommand},
        {"no index", nothing, "colour", {}, Refusal::WrongArguments},
        {"two indexes", nothing, "colour", {1, 2}, Refusal::WrongArguments},
        {"a word for a number", nothing, "gobo", {std::string("3")}, Refusal::WrongArguments},
        {"a word not in the group", nothing, "shutter", {std::string("half")}, Refusal::OutOfRange},
        {"colour 9", nothing, "colour", {9}, Refusal::OutOfRange},
        {"colour 2.5", nothing, "colour", {2.5F}, Refusal::WrongArguments},
        {"button pressed with 2", nothing, "colour/2", {2}, Refusal::OutOfRange},
        {"pan 256", nothing, "pan", {256}, Refusal::OutOfRange},
        {"pan -1", nothing, "pan", {-1}, Refusal::OutOfRange},
        {"pan 1.5", nothing, "pan", {1.5F}, Refusal::OutOfRange},
        {"pantilt with one value", nothing, "pantilt", {0.5F}, Refusal::WrongArguments},
        {"speed 233", nothing, "speed", {233}, Refusal::OutOfRange},
        {"scene 21", nothing, "scene", {21}, Refusal::OutOfRange},
        {"PLAY with one step", nothing, "play", {}, Refusal::Disabled},
        {"STOP while idle", nothing, "stop", {}, Refusal::Disabled},
        {"step forward while idle", nothing, "step/forward", {}, Refusal::Disabled},
        {"PLAY while editing", [](RemoteRig& r) { RecordScene(r), r.Click("BtnEdit"); }, "play", {}, Refusal::Disabled},
        {"colour while playing", playing, "colour", {3}, Refusal::Disabled},
        {"pan while playing", playing, "pan", {3}, Refusal::Disabled},
        {"reset while playing", playing, "reset", {}, Refusal::Disabled},
        {"EDIT while playing", playing, "edit", {}, Refusal::Disabled},
        {"a slot's toggle while playing", playing, "slot/2", {}, Refusal::Disabled},
        {"slot 9", nothing, "slot/9", {}, Refusal::UnknownCommand},
        {"a mounting from a client", nothing, "slot/2/mount", {std::string("swap")}, Refusal::UnknownCommand},
        {"colour during a reset", click("ResetBut"), "colour", {3}, Refusal::Locked},
        {"STOP during a reset", [](RemoteRig& r) { r.Click("ResetBut"); }, "scene", {2}, Refusal::Locked},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.name);
        RemoteRig r;
        row.before(r);
        r.dmx.Clear();
        const auto before = r.core.Feed().Snapshot();
        const auto reply = r.Run(row.path, row.args);
        EXPECT_EQ(reply.outcome, Outcome::Refused);
        EXPECT_EQ(reply.refusal, row.why) << reply.reason;
        EXPECT_FALSE(reply.reason.empty());
        EXPECT_TRUE(r.dmx.calls.empty());
        EXPECT_EQ(r.core.Feed().Snapshot(), before);
    }
}

TEST(RemoteCore, RefusesEverythingWhileABoxIsOpenAtTheDesk) {
    RemoteRig r;
    std::optional<remote::Reply> during;
    r.host.while_modal = [&] { during = r.Run("colour", {3}); };
    r.program.Input([&] { r.program.Window.Get<MenuItem>("Info1").Click(); });  // the About box
    ASSERT_TRUE(during);
    EXPECT_EQ(during->refusal, Refusal::ModalOpen);
    EXPECT_FALSE(r.program.Window.Get<SpeedButton>("VFarbe3").Down());
    // Once it is closed, nothing was queued, and commands run again.
    EXPECT_EQ(r.dmx.SentOn(5), std::vector<int>{});
    EXPECT_EQ(r.Run("colour", {3}).outcome, Outcome::Done);
    EXPECT_EQ(r.dmx.SentOn(5).back(), 36);
}

TEST(RemoteCore, ARangeErrorShowsAtTheDeskAndTheReplySaysSo) {
    RemoteRig r;
    // Scanner 1 typed beyond the channel buffer (the field not left): every Apply
    // fails its range test.
    r.program.Input([&] { r.program.Window.AdrSc(1).SetText("500"); });
    r.host.log.clear();
    const auto reply = r.Run("colour", {3});
    EXPECT_EQ(reply.outcome, Outcome::Failed);
    EXPECT_NE(reply.reason.find("Bereichspr"), std::string::npos) << reply.reason;
    EXPECT_EQ(r.host.Count(kRangeError), 1);
}

// ---- the state feed ----

TEST(RemoteCore, TheFeedReportsADeskClickUnderTheAddressesThatSetIt) {
    RemoteRig r;
    std::vector<Change> seen;
    r.core.Feed().Listen([&](const Change& c) { seen.push_back(c); });
    r.Click("VFarbe3");
    auto has = [&](const std::string& path, Value v) {
        return std::find(seen.begin(), seen.end(), Change{path, {v}}) != seen.end();
    };
    EXPECT_TRUE(has("colour", 3));
    EXPECT_TRUE(has("colour/3", 1));
    EXPECT_TRUE(has("colour/1", 0));
    EXPECT_TRUE(has("value/colour", 36));
    // Only what changed.
    EXPECT_FALSE(std::any_of(seen.begin(), seen.end(), [](const Change& c) { return c.path == "pan"; }));
}

TEST(RemoteCore, TheFeedFollowsPlayback) {
    RemoteRig r;
    RecordScene(r);
    std::vector<Change> seen;
    r.core.Feed().Listen([&](const Change& c) { seen.push_back(c); });
    ASSERT_EQ(r.Run("play").outcome, Outcome::Done);
    auto last = [&](const std::string& path) -> std::optional<std::vector<Value>> {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->path == path) return it->values;
        return std::nullopt;
    };
    EXPECT_EQ(last("playing"), std::vector<Value>{true});
    EXPECT_EQ(last("play/enabled"), std::vector<Value>{false});
    EXPECT_EQ(last("stop/enabled"), std::vector<Value>{true});
    EXPECT_EQ(last("edit/enabled"), std::vector<Value>{false});
    seen.clear();
    r.clock.Advance(1000);  // the next step comes by the timer alone
    EXPECT_EQ(last("step"), std::vector<Value>{2});
}

TEST(RemoteCore, TheSnapshotHoldsEveryPathOnce) {
    RemoteRig r;
    const auto snapshot = r.core.Feed().Snapshot();
    std::vector<std::string> paths;
    for (const Change& c : snapshot) paths.push_back(c.path);
    EXPECT_EQ(paths, r.core.Feed().Paths());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
    EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), Change{"pantilt", {128, 128}}), snapshot.end());
    EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), Change{"steptime", {std::string("01:00")}}), snapshot.end());
}

// As at the desk: a toggle of a rig that does not follow is a lamp and nothing more, one
// of a following rig puts its slot on the wire through its mounting, or takes it off.
TEST(RemoteCore, ASlotPressFollowsOrNotAsTheRigSays) {
    RemoteRig loose;
    ASSERT_EQ(loose.Run("slot/4").outcome, Outcome::Done);
    EXPECT_TRUE(loose.program.Window.Get<SpeedButton>("SpeedButton21").Down());
    EXPECT_TRUE(loose.dmx.Sets().empty());

    RemoteRig r;
    SetRig(r, FollowingRig({{4, {.follows = false, .mounting = {.invert_tilt = true, .offset = 3}}}}));
    Drag(r, 30, 200);
    std::vector<Change> seen;
    r.core.Feed().Listen([&](const Change& c) { seen.push_back(c); });
    r.dmx.Clear();
    ASSERT_EQ(r.Run("slot/4").outcome, Outcome::Done);
    EXPECT_EQ(r.dmx.SentOn(25), std::vector<int>{30});
    EXPECT_EQ(r.dmx.SentOn(26), std::vector<int>{255 - 200});
    EXPECT_NE(std::find(seen.begin(), seen.end(), Change{"slot/4", {1}}), seen.end());
    r.dmx.Clear();
    ASSERT_EQ(r.Run("slot/4").outcome, Outcome::Done);
    EXPECT_EQ(r.dmx.SentOn(25), std::vector<int>{0}) << "dark once it stops following";
    EXPECT_NE(std::find(seen.begin(), seen.end(), Change{"slot/4", {0}}), seen.end());
}

// The rig's settings are no control's, so the feed reads them again when told that they
// changed, and reports only what differs.
TEST(RemoteCore, TheFeedTellsTheRigOnceTold) {
    RemoteRig r;
    auto shown = [&](const std::string& path) {
        for (const Change& c : r.core.Feed().Snapshot())
            if (c.path == path) return c.values;
        return std::vector<Value>{};
    };
    EXPECT_EQ(shown("rig/follow"), std::vector<Value>{0});
    EXPECT_EQ(shown("slot/2/mount"), std::vector<Value>{std::string()});
    std::vector<Change> seen;
    r.core.Feed().Listen([&](const Change& c) { seen.push_back(c); });
    SetRig(r, FollowingRig({{2, {.follows = true, .mounting = {.invert_pan = true, .offset = 2}}},
                            {7, {.follows = false, .mounting = {.invert_tilt = true, .swap = true}}}}));
    seen.clear();
    r.core.Feed().Recheck();
    EXPECT_EQ(seen, (std::vector<Change>{{"rig/follow", {1}},
                                         {"slot/2/mount", {std::string("invert-pan offset 2")}},
                                         {"slot/7/mount", {std::string("invert-tilt swap")}}}));
    seen.clear();
    r.core.Feed().Recheck();
    EXPECT_TRUE(seen.empty());
}

// ---- the coalescer ----

TEST(Coalescer, SendsAtOnceThenAtMostFortyFourTimesASecondAndAlwaysTheLastValue) {
    remote::Coalescer c;
    EXPECT_EQ(c.NextDue(0), std::nullopt);
    c.Add({"pan", {1}});
    EXPECT_EQ(c.NextDue(5), 5);
    EXPECT_EQ(c.Take(5).size(), 1U);
    // Within the gap: merged, each path keeps its first place and takes its last value.
    c.Add({"pan", {2}});
    c.Add({"tilt", {7}});
    c.Add({"pan", {3}});
    EXPECT_TRUE(c.Take(10).empty());
    EXPECT_EQ(c.NextDue(10), 28);
    EXPECT_EQ(c.Take(28), (std::vector<Change>{{"pan", {3}}, {"tilt", {7}}}));

    // A change every millisecond for two seconds: at most 44 updates in any second,
    // and the last value arrives.
    remote::Coalescer busy;
    std::vector<long long> sent_at;
    std::vector<Value> last;
    for (long long now = 0; now <= 2100; ++now) {
        if (now < 2000) busy.Add({"pan", {static_cast<std::int32_t>(now)}});
        const auto taken = busy.Take(now);
        if (!taken.empty()) {
            sent_at.push_back(now);
            last = taken.back().values;
        }
    }
    EXPECT_EQ(last, std::vector<Value>{1999});
    for (std::size_t i = 0; i < sent_at.size(); ++i) {
        std::size_t in_second = 0;
        for (std::size_t j = i; j < sent_at.size() && sent_at[j] < sent_at[i] + 1000; ++j) ++in_second;
        EXPECT_LE(in_second, 44U);
    }
    EXPECT_GE(sent_at.size(), 80U);
}

}  // namespace
}  // namespace lumiroute::testing
