// SPDX-License-Identifier: GPL-3.0-or-later
// The stage as the remote is told it: stage/N read from the frame once each event is
// over, only what changed, and only for a listener (a page) that asked for it.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "remote/web_sessions.h"
#include "remote_rig.h"

namespace lumiroute::testing {
namespace {

using nlohmann::json;
using remote::Change;
using remote::Value;

// Where the entry's fields stand (vocabulary.h).
enum Field { kLit, kX, kY, kRadius, kColour, kRightColour, kGobo, kEffect, kStrobe, kScroll, kBeams };

struct StageRig : RemoteRig {
    StageRig() {
        key = core.Feed().ListenStage([this](const Change& c) {
            heard.push_back(c);
            heard_inside.push_back(inside);
        });
    }
    // One event, as the desk's input or a remote's command enters.
    void Event(const std::function<void()>& action) {
        program.Input([&] {
            inside = true;
            action();
            inside = false;
        });
    }
    void Press(const std::string& button) {
        Event([&] { program.Window.Get<SpeedButton>(button).Click(); });
    }
    void Drag(int x, int y) {
        Event([&] {
            ImagePad& pad = program.Window.Image1;
            pad.MouseDown(MouseButton::Left, x, y);
            pad.MouseMove(x, y);
            pad.MouseUp(MouseButton::Left, x, y);
        });
    }
    std::vector<Value> Entry(int slot) {
        for (const Change& c : core.Feed().StageSnapshot())
            if (c.path == "stage/" + std::to_string(slot)) return c.values;
        ADD_FAILURE() << "no stage/" << slot;
        return {};
    }
    std::map<std::string, std::vector<Value>> Heard() {
        std::map<std::string, std::vector<Value>> by_path;
        for (const Change& c : heard) by_path[c.path] = c.values;
        return by_path;
    }

    int key = 0;
    bool inside = false;
    std::vector<Change> heard;
    std::vector<bool> heard_inside;
};

TEST(StageFeed, AColourPressReachesSlotOneAfterTheEventOnly) {
    StageRig r;
    ASSERT_EQ(r.Entry(1).size(), std::size_t{kBeams + 2});
    EXPECT_EQ(r.Entry(1)[kColour], Value{0});
    // The colour's label and the value feed change inside the event, before the buffer
    // does; the stage is read once the event is over, from the finished frame.
    r.Press("VFarbe3");
    ASSERT_EQ(r.heard.size(), 1U);
    EXPECT_EQ(r.heard[0].path, "stage/1");
    EXPECT_FALSE(r.heard_inside[0]);
    EXPECT_EQ(r.heard[0].values[kColour], Value{2});
    EXPECT_EQ(r.heard[0].values[kRightColour], Value{2});
    EXPECT_EQ(r.heard[0].values, r.Entry(1));
    // Other slots drive nothing and were never told.
    EXPECT_TRUE(r.Entry(2).empty());

    // A half colour splits the spot between its colour and the next.
    r.Press("HFarbe3");
    EXPECT_EQ(r.Heard()["stage/1"][kColour], Value{2});
    EXPECT_EQ(r.Heard()["stage/1"][kRightColour], Value{3});
}

TEST(StageFeed, NothingIsToldWhileTheFrameStaysAsItWas) {
    StageRig r;
    r.Press("VFarbe3");
    r.heard.clear();
    r.Event([] {});
    r.Press("VFarbe3");  // pressed again: the frame holds the same
    r.clock.Advance(5000);
    EXPECT_TRUE(r.heard.empty());
}

TEST(StageFeed, AFollowerShowsWhereItsMountingSendsIt) {
    StageRig r;
    RigSettings rig;
    rig.follow_selected = true;
    rig.by_slot.at(3) = {.follows = true, .mounting = {.invert_pan = true}};
    r.Event([&] { r.program.ScannerRig.SetRig(rig); });
    ASSERT_FALSE(r.Entry(3).empty()) << "a follower drives its slot";
    r.heard.clear();

    r.Drag(kPadLeft + 40, kPadTop + 200);
    const auto heard = r.Heard();
    ASSERT_TRUE(heard.count("stage/1") && heard.count("stage/3"));
    const std::vector<Value>& one = heard.at("stage/1");
    const std::vector<Value>& three = heard.at("stage/3");
    EXPECT_LT(std::get<std::int32_t>(one[kX]), 300);
    EXPECT_EQ(std::get<std::int32_t>(three[kX]), 1000 - std::get<std::int32_t>(one[kX]));
    EXPECT_EQ(three[kY], one[kY]);
    EXPECT_FALSE(heard.count("stage/2"));
    for (bool inside : r.heard_inside) EXPECT_FALSE(inside);
}

TEST(StageFeed, ShutterStrobeAndPrismAsThePageDrawsThem) {
    StageRig r;
    r.Press("ShutCloseBut");
    EXPECT_EQ(r.Entry(1)[kLit], Value{0});
    r.Press("StrobeBut");
    EXPECT_EQ(r.Entry(1)[kLit], Value{1});
    EXPECT_GT(std::get<float>(r.Entry(1)[kStrobe]), 0.F);
    r.Press("ShutOpenBut");
    EXPECT_EQ(r.Entry(1)[kStrobe], Value{0.F});
    r.Press("EffPrismBut");
    EXPECT_EQ(r.Entry(1)[kEffect], Value{4});
    EXPECT_EQ(r.Entry(1).size(), std::size_t{kBeams + 6}) << "three beams";
}

TEST(StageFeed, TheWheelIsTheDesksColours) {
    RemoteRig r;
    std::vector<Value> wheel;
    for (const Change& c : r.core.Feed().Snapshot())
        if (c.path == "stage/wheel") wheel = c.values;
    ASSERT_EQ(wheel.size(), 8U);
    EXPECT_EQ(wheel[0], Value{std::string("#ffffff")});
    EXPECT_EQ(wheel[1], Value{std::string("#e01818")});
}

TEST(StageFeed, ThePlainFeedNeverCarriesTheStage) {
    RemoteRig r;
    std::vector<std::string> heard;
    r.core.Feed().Listen([&](const Change& c) { heard.push_back(c.path); });
    r.Click("VFarbe3");
    EXPECT_FALSE(heard.empty());
    for (const std::string& path : heard) EXPECT_NE(path.rfind("stage/", 0), 0U) << path;
    for (const Change& c : r.core.Feed().Snapshot()) EXPECT_NE(c.path, "stage/1");
}

// A page is told the stage only while it shows it.
TEST(StageFeed, APageAsksForTheStageAndStopsIt) {
    RemoteRig r;
    web::WebSessions sessions{r.core};
    auto updates = [&] {
        std::map<web::WebSessions::ClientId, json> out;
        for (const auto& o : sessions.Poll(r.clock.Now()))
            if (o.kind == web::WebSessions::Outgoing::Kind::Text) out[o.client] = json::parse(o.text)["state"];
        return out;
    };
    sessions.Open(1, r.clock.Now());
    sessions.Open(2, r.clock.Now());
    r.Click("VFarbe3");
    r.clock.Advance(100);
    for (const auto& [client, state] : updates()) EXPECT_FALSE(state.contains("stage/1")) << client;

    const auto shown = sessions.Message(1, R"({"id":1,"command":"view/stage","value":1})", r.clock.Now());
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(json::parse(shown[0])["state"]["stage/1"][kColour], 2);
    EXPECT_EQ(json::parse(shown[1])["ok"], true);

    r.Click("VFarbe5");
    r.clock.Advance(100);
    auto after = updates();
    EXPECT_EQ(after[1]["stage/1"][kColour], 4);
    EXPECT_FALSE(after[2].contains("stage/1"));

    sessions.Message(1, R"({"id":2,"command":"view/stage","value":0})", r.clock.Now());
    r.Click("VFarbe6");
    r.clock.Advance(100);
    after = updates();
    EXPECT_FALSE(after[1].contains("stage/1"));

    const auto bad = sessions.Message(1, R"({"id":3,"command":"view/stage","value":"x"})", r.clock.Now());
    ASSERT_EQ(bad.size(), 1U);
    EXPECT_EQ(json::parse(bad[0])["ok"], false) << bad[0];
}

}  // namespace
}  // namespace lumiroute::testing
