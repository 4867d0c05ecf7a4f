// Slots 2..8 following slot 1: the rig file's words, the mountings, the step offsets of
// a playing scene, and the promise that a rig which does not follow changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "panel/rig.h"
#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;
using Lines = std::vector<std::pair<std::string, std::string>>;

RigSettings SettingsOf(const Lines& lines) {
    RigSettings settings;
    for (const auto& [key, value] : lines) {
        const auto entry = ParseRigEntry(key, value);
        EXPECT_TRUE(std::holds_alternative<RigEntry>(entry)) << key << " = " << value;
        if (const RigEntry* e = std::get_if<RigEntry>(&entry)) ApplyRigEntry(settings, *e);
    }
    return settings;
}

// A scene step: time, then the eight channel values.
struct SceneStep {
    int time;
    ScannerValues values;
};

// A program with its rig set from `lines` before start-up, as the program's start
// reads the rig file, then started.
struct RigRun : ProgramRig {
    explicit RigRun(const Lines& lines) {
        if (!lines.empty()) program.ScannerRig.SetRig(SettingsOf(lines));
        program.ScannerRig.OnToggleChanged = [this](int slot, bool follows) { toggled.emplace_back(slot, follows); };
        StartUp();
    }
    void Scene(const std::vector<SceneStep>& steps) {
        for (int k = 1; k <= static_cast<int>(steps.size()); ++k) {
            program.Show.Set(plTime, k, 1, steps[k - 1].time);
            for (int ch = 0; ch < kChannelsPerScanner; ++ch)
                program.Show.Set(plPan + ch, k, 1, steps[k - 1].values[ch]);
        }
        program.Show.Set(plSteps, 1, 1, static_cast<int>(steps.size()));
        User([&] { w.Get<ComboBox>("ComboBoxShow").Select(0); });
    }
    void Pad(int pan, int tilt) {
        User([&] {
            w.Image1.OnMouseDown(MouseButton::Left, pan, tilt);
            w.Image1.OnMouseMove(pan, tilt);
        });
    }
    // Channels 1..n as the calls since start-up left them (-1: never sent).
    std::vector<int> Wire(int n) const {
        std::vector<int> levels(kDmxChannels + 1, -1);
        for (const auto& [channel, value] : dmx.Sets()) levels[channel] = value;
        return {levels.begin() + 1, levels.begin() + 1 + n};
    }
    // The eight channels of the slot starting at `start`, as the wire holds them.
    std::vector<int> Scanner(int start) const {
        const std::vector<int> wire = Wire(kDmxChannels);
        return {wire.begin() + start - 1, wire.begin() + start - 1 + kChannelsPerScanner};
    }
    // The channels a frame sends now: those of a colour click.
    std::size_t FrameLength() {
        dmx.Clear();
        Click("VFarbe3");
        return dmx.Sets().size();
    }
    // The last `n` channels set, in order.
    std::vector<std::pair<int, int>> LastSets(std::size_t n) const {
        const auto sets = dmx.Sets();
        return {sets.end() - static_cast<std::ptrdiff_t>(std::min(n, sets.size())), sets.end()};
    }
    std::vector<std::pair<int, bool>> toggled;
};

std::vector<int> Ints(const ScannerValues& v) { return {v.begin(), v.end()}; }

TEST(RigEntry, ReadsTheWordsOfAFollowerAndNamesWhatItCannotRead) {
    struct Case {
        const char* key;
        const char* value;
        const char* error;  // a piece of the error text, or nullptr when it reads
        RigEntry entry;
    };
    const Case cases[] = {
        {"follow", "selected", nullptr, {.slot = 0, .follow_selected = true, .setup = {}}},
        {"follow", " off ", nullptr, {.slot = 0, .follow_selected = false, .setup = {}}},
        {"slot 3",
         "follows invert-pan offset 2",
         nullptr,
         {.slot = 3, .follow_selected = false, .setup = {true, {.invert_pan = true, .offset = 2}}}},
        {"slot 8",
         "swap  invert-tilt",
         nullptr,
         {.slot = 8, .follow_selected = false, .setup = {false, {.invert_tilt = true, .swap = true}}}},
        {"slot 2",
         "offset 99 follows",
         nullptr,
         {.slot = 2, .follow_selected = false, .setup = {true, {.offset = 99}}}},
        {"slot 5", "", nullptr, {.slot = 5, .follow_selected = false, .setup = {}}},
        {"follow", "all", "'all'", {}},
        {"slot 1", "follows", "2..8", {}},
        {"slot 9", "follows", "2..8", {}},
        {"slot x", "follows", "2..8", {}},
        {"slot 3", "follows invert-pann", "'invert-pann'", {}},
        {"slot 3", "follows offset", "offset", {}},
        {"slot 3", "offset 100", "0..99", {}},
        {"slot 3", "offset -1", "0..99", {}},
        {"slot 3", "offset 0x2", "0..99", {}},
        {"scanner 3", "follows", "'scanner 3'", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        const auto result = ParseRigEntry(c.key, c.value);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<std::string>(result));
            EXPECT_NE(std::get<std::string>(result).find(c.error), std::string::npos) << std::get<std::string>(result);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<RigEntry>(result)) << std::get<std::string>(result);
        const RigEntry& e = std::get<RigEntry>(result);
        EXPECT_EQ(e.slot, c.entry.slot);
        EXPECT_EQ(e.follow_selected, c.entry.follow_selected);
        EXPECT_EQ(e.setup, c.entry.setup);
        // What is written back reads back the same.
        if (e.slot != 0) {
            const auto again = ParseRigEntry(c.key, RigSlotText(e.setup));
            ASSERT_TRUE(std::holds_alternative<RigEntry>(again));
            EXPECT_EQ(std::get<RigEntry>(again).setup, e.setup);
        }
    }
}

TEST(RigMounting, InvertsBeforeSwappingAndLeavesTheOtherChannels) {
    const ScannerValues leader = {10, 200, 3, 4, 5, 6, 7, 8};
    struct Case {
        Mounting mounting;
        int pan, tilt;
    };
    const Case cases[] = {
        {{}, 10, 200},
        {{.invert_pan = true}, 245, 200},
        {{.invert_tilt = true}, 10, 55},
        {{.swap = true}, 200, 10},
        {{.invert_pan = true, .swap = true}, 200, 245},
        {{.invert_tilt = true, .swap = true}, 55, 10},
        {{.invert_pan = true, .invert_tilt = true, .swap = true}, 55, 245},
        {{.offset = 5}, 10, 200},  // an offset is a matter of steps, not of values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RigSlotText({false, c.mounting}));
        EXPECT_EQ(Mount(leader, c.mounting), (ScannerValues{static_cast<std::uint8_t>(c.pan),
                                                            static_cast<std::uint8_t>(c.tilt), 3, 4, 5, 6, 7, 8}));
    }
    EXPECT_EQ(Mount({0, 255, 0, 0, 0, 0, 0, 0}, {.invert_pan = true, .invert_tilt = true}),
              (ScannerValues{255, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RigMounting, AnOffsetWrapsWithinTheScene) {
    struct Case {
        int step, steps, offset, shown;
    };
    const Case cases[] = {
        {1, 3, 0, 1}, {1, 3, 1, 2}, {3, 3, 1, 1},     {2, 3, 2, 1},     {3, 3, 4, 1}, {2, 3, 99, 2},
        {1, 1, 5, 1}, {1, 0, 5, 1}, {100, 100, 1, 1}, {100, 250, 1, 1},  // playback wraps after the 100 stored steps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " of " << c.steps << " + " << c.offset);
        EXPECT_EQ(OffsetStep(c.step, c.steps, c.offset), c.shown);
    }
}

TEST(Rig, EveryFollowerTakesSlotOnesValuesThroughItsMountingInTheSameFrame) {
    RigRun r({{"follow", "selected"},
              {"slot 2", "follows"},
              {"slot 3", "follows invert-pan"},
              {"slot 4", "follows invert-tilt"},
              {"slot 5", "follows swap"},
              {"slot 6", "follows invert-pan swap"},
              {"slot 7", "follows invert-pan invert-tilt swap"},
              {"slot 8", "invert-pan"}});
    EXPECT_FALSE(r.w.Get<SpeedButton>("SpeedButton25").Down());
    EXPECT_TRUE(r.w.Get<SpeedButton>("SpeedButton24").Down());
    r.Pad(10, 200);
    ASSERT_EQ(r.Wire(2), (std::vector<int>{10, 200}));
    const std::vector<int> slot1 = r.Scanner(1);
    const std::vector<int> rest = {slot1.begin() + 2, slot1.end()};
    const std::pair<int, int> expected[] = {{10, 200}, {245, 200}, {10, 55}, {200, 10}, {200, 245}, {55, 245}};
    for (int slot = 2; slot <= 7; ++slot) {
        SCOPED_TRACE(slot);
        std::vector<int> want = {expected[slot - 2].first, expected[slot - 2].second};
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(r.Scanner(8 * slot - 7), want);
    }
    EXPECT_EQ(r.Wire(64)[56], -1) << "slot 8 does not follow";
    EXPECT_EQ(r.FrameLength(), 56u) << "up to the last slot that follows";

    // A click on slot 8's toggle sends it at once; a second click sends it dark.
    r.dmx.Clear();
    r.Click("SpeedButton25");
    EXPECT_EQ(r.dmx.Sets().size(), 64u);
    EXPECT_EQ(r.Scanner(57)[0], 255 - r.Scanner(1)[0]);
    r.dmx.Clear();
    r.Click("SpeedButton25");
    EXPECT_EQ(r.LastSets(9),
              (std::vector<std::pair<int, int>>{
                  {56, r.Scanner(49)[7]}, {57, 0}, {58, 0}, {59, 0}, {60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 0}}))
        << "one by one above the frame";
    EXPECT_EQ(r.FrameLength(), 56u);
    EXPECT_EQ(r.toggled, (std::vector<std::pair<int, bool>>{{8, true}, {8, false}}));

    // A rig set anew without following: every follower goes dark, the frame is slot 1's.
    r.dmx.Clear();
    r.User([&] { r.program.ScannerRig.SetRig(SettingsOf({{"follow", "off"}})); });
    for (int slot = 2; slot <= 7; ++slot) EXPECT_EQ(r.Scanner(8 * slot - 7), std::vector<int>(8, 0));
    EXPECT_EQ(r.FrameLength(), 8u);
}

// Everything an operator does in a session that a follower could show up in.
void Session(RigRun& r) {
    r.Click("SpeedButton19");
    r.Click("SpeedButton20");
    r.Click("SpeedButton20");
    r.Click("VFarbe3");
    r.Pad(30, 40);
    r.User([&] { r.w.AdrSc(3).SetText("30"); });
    r.User([&] { r.w.AdrSc(1).SetText("2"); });
    r.User([&] { r.program.ScannerRig.Toggle(4); });
    r.Scene({{100, {1, 2, 3, 4, 5, 6, 7, 8}},
             {150, {11, 12, 13, 14, 15, 16, 17, 18}},
             {50, {21, 22, 23, 24, 25, 26, 27, 28}}});
    r.Click("BtnPlay");
    r.clock.Advance(620);
    r.Click("BtnStop");
    r.Click("ShutOpenBut");
}

TEST(Rig, ARigThatDoesNotFollowSendsExactlyWhatTheProgramAlwaysSent) {
    RigRun plain({});
    Session(plain);
    for (const Lines& lines : {Lines{{"slot 2", "follows offset 1"}, {"slot 3", "follows invert-pan"}},
                               Lines{{"follow", "off"}, {"slot 2", "follows swap"}, {"slot 4", "follows"}}}) {
        SCOPED_TRACE(lines.front().first + " = " + lines.front().second);
        RigRun rigged(lines);
        Session(rigged);
        EXPECT_EQ(rigged.dmx.calls, plain.dmx.calls);
        ASSERT_EQ(rigged.dmx.held.size(), plain.dmx.held.size());
        for (std::size_t i = 0; i < plain.dmx.held.size(); ++i) {
            EXPECT_EQ(rigged.dmx.held[i].due, plain.dmx.held[i].due);
            EXPECT_EQ(rigged.dmx.held[i].levels, plain.dmx.held[i].levels);
        }
        EXPECT_TRUE(rigged.toggled.empty());
    }
}

TEST(Rig, AFollowerMovesWithItsAddressField) {
    RigRun r({{"follow", "selected"}, {"slot 8", "follows"}});
    ASSERT_EQ(r.FrameLength(), 64u);
    const std::vector<int> slot1 = r.Scanner(1);
    ASSERT_EQ(slot1, r.Scanner(57));

    r.dmx.Clear();
    r.User([&] { r.w.AdrSc(8).SetText("60"); });
    std::vector<int> want(67, 0);
    std::copy(slot1.begin(), slot1.end(), want.begin());
    std::copy(slot1.begin(), slot1.end(), want.begin() + 59);
    EXPECT_EQ(r.dmx.Sets(), Frame(want)) << "one frame, the old channels cleared";

    // Back down: the channels above the new end go dark after the frame.
    r.dmx.Clear();
    r.User([&] { r.w.AdrSc(8).SetText("57"); });
    ASSERT_EQ(r.dmx.Sets().size(), 67u);
    EXPECT_EQ(r.LastSets(3), (std::vector<std::pair<int, int>>{{65, 0}, {66, 0}, {67, 0}}));
    EXPECT_EQ(r.Scanner(57), slot1);

    // Pushed along by slot 1: slot 1's old first channel and slot 8's go dark.
    r.User([&] { r.w.AdrSc(1).SetText("2"); });
    EXPECT_EQ(r.Scanner(58), r.Scanner(2));
    EXPECT_EQ(r.Wire(57)[0], 0);
    EXPECT_EQ(r.Wire(57)[56], 0);

    // A follower's channels are held to the buffer, as slot 1's are.
    r.dmx.Clear();
    r.User([&] { r.w.AdrSc(8).SetText("475"); });
    EXPECT_EQ(r.host.log.back(), kRangeError);
    EXPECT_EQ(r.dmx.Count(Op::Set), 0);
    r.User([&] { r.w.AdrSc(8).Leave(); });
    EXPECT_EQ(r.Scanner(472), r.Scanner(2));
}

// A scene whose steps differ on every channel.
const std::vector<SceneStep> kWave = {
    {100, {10, 20, 30, 40, 50, 60, 70, 80}},
    {200, {11, 21, 31, 41, 51, 61, 71, 81}},
    {300, {12, 22, 32, 42, 52, 62, 72, 82}},
};

TEST(Rig, WhileAScenePlaysEachFollowerIsItsOffsetAheadWrappingWithinTheScene) {
    RigRun r({{"follow", "selected"},
              {"slot 2", "follows offset 1"},
              {"slot 3", "follows offset 2 invert-pan"},
              {"slot 4", "follows offset 4"},
              {"slot 5", "follows"}});
    r.Scene(kWave);
    r.Click("BtnPlay");
    long long due = 100;
    for (int tick = 0; tick <= 6; ++tick) {
        const int step = r.program.State.CurStep;
        SCOPED_TRACE(::testing::Message() << "tick " << tick << ", step " << step);
        EXPECT_EQ(r.Scanner(1), Ints(kWave[step - 1].values));
        EXPECT_EQ(r.Scanner(9), Ints(kWave[step % 3].values));
        EXPECT_EQ(r.Scanner(17), Ints(Mount(kWave[(step + 1) % 3].values, {.invert_pan = true})));
        EXPECT_EQ(r.Scanner(25), Ints(kWave[step % 3].values));
        EXPECT_EQ(r.Scanner(33), Ints(kWave[step - 1].values));
        // The next step's frame, every follower in it, is what its tick leaves.
        const std::vector<int> ahead = {r.dmx.held.back().levels.begin(), r.dmx.held.back().levels.end()};
        r.clock.Advance(due - r.clock.Now());
        due += kWave[r.program.State.CurStep - 1].time;
        EXPECT_EQ(ahead, r.Wire(40));
    }

    // STOP closes every follower too, and leaves them at slot 1's first step.
    r.dmx.Clear();
    r.Click("BtnStop");
    EXPECT_EQ(r.LastSets(10),
              (std::vector<std::pair<int, int>>{
                  {3, 232}, {6, 0}, {11, 232}, {14, 0}, {19, 232}, {22, 0}, {27, 232}, {30, 0}, {35, 232}, {38, 0}}));
    // Stopped, an offset is nothing: a live value reaches every follower alike.
    r.Click("ShutOpenBut");
    for (int start : {9, 17, 25, 33}) {
        SCOPED_TRACE(start);
        std::vector<int> want = r.Scanner(1);
        if (start == 17) want[0] = 255 - want[0];
        EXPECT_EQ(r.Scanner(start), want);
    }
}

TEST(Rig, ATogglePressedOrReleasedWhilePlayingJoinsOrLeavesTheRunningScene) {
    RigRun r({{"follow", "selected"}, {"slot 2", "follows"}, {"slot 3", "offset 1 invert-tilt"}});
    r.Scene(kWave);
    r.Click("BtnPlay");
    r.clock.Advance(100);
    ASSERT_EQ(r.program.State.CurStep, 2);

    // The window's own click is locked with the scanner group; the rig's Toggle is not.
    r.Click("SpeedButton20");
    EXPECT_FALSE(r.w.Get<SpeedButton>("SpeedButton20").Down());
    r.dmx.Clear();
    r.User([&] { r.program.ScannerRig.Toggle(3); });
    EXPECT_EQ(r.dmx.Sets().size(), 24u);
    EXPECT_EQ(r.Scanner(17), Ints(Mount(kWave[2].values, {.invert_tilt = true})));
    EXPECT_EQ(r.program.ScannerRig.State().by_slot[3].follows, true);
    const std::vector<int> ahead = {r.dmx.held.back().levels.begin(), r.dmx.held.back().levels.end()};
    ASSERT_EQ(ahead.size(), 24u);
    r.clock.Advance(200);
    EXPECT_EQ(r.Wire(24), ahead);
    EXPECT_EQ(r.Scanner(17), Ints(Mount(kWave[0].values, {.invert_tilt = true})));

    r.dmx.Clear();
    r.User([&] { r.program.ScannerRig.Toggle(3); });
    EXPECT_EQ(r.dmx.Sets().size(), 24u);
    EXPECT_EQ(r.Scanner(17), std::vector<int>(8, 0)) << "in a frame to 16, then one by one";
    EXPECT_EQ(r.dmx.held.back().levels.size(), 16u);
    EXPECT_EQ(r.toggled, (std::vector<std::pair<int, bool>>{{3, true}, {3, false}}));
    EXPECT_FALSE(r.program.ScannerRig.State().by_slot[3].follows);
    EXPECT_EQ(r.program.ScannerRig.State().by_slot[3].mounting, (Mounting{.invert_tilt = true, .offset = 1}));
}

}  // namespace
}  // namespace lumiroute::testing
