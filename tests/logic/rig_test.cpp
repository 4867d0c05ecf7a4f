// SPDX-License-Identifier: GPL-3.0-or-later
// Slots 2..8 following slot 1: the rig file's words, the mountings, the step offsets of
// a playing scene, and the promise that a rig which does not follow changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "panel/rig.h"
#include "program_fixture.h"
#include "temp_folder.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;
using Lines = std::vector<std::pair<std::string, std::string>>;

// Lines are applied in their order, so a later line for a slot replaces an earlier one. A line
// that does not parse fails the test and is left out.
RigSettings SettingsOf(const Lines& lines) {
    RigSettings settings;
    for (const auto& [key, value] : lines) {
        const auto entry = ParseRigEntry(key, value);
        // EXPECT rather than ASSERT, because gtest's ASSERT returns without a value and this
        // function has to return its settings.
        EXPECT_TRUE(std::holds_alternative<RigEntry>(entry)) << key << " = " << value;
        if (const RigEntry* e = std::get_if<RigEntry>(&entry)) ApplyRigEntry(settings, *e);
    }
    return settings;
}

// A scene step: time, then the eight channel values.
struct SceneStep {
    // Counted in the units of the test clock: the playback tests add it straight to the time at
    // which the next step is due.
    int time;
    ScannerValues values;
};

// A program with its rig set from `lines` before start-up, as the program's start
// reads the rig file, then started.
struct RigRun : ProgramRig {
    // The order matters: the rig is in place before start-up, and the listener is attached before
    // it too, so a toggle reported by start-up itself would show in toggled.
    explicit RigRun(const Lines& lines) {
        // With no lines SetRig is not called at all, which gives the comparison tests a program
        // that has had no rig set.
        if (!lines.empty()) program.ScannerRig.SetRig(SettingsOf(lines));
        program.ScannerRig.OnToggleChanged = [this](int slot, bool follows) { toggled.emplace_back(slot, follows); };
        StartUp();
    }
    // Writes the steps straight into the show instead of recording them by clicks. The channel
    // fields lie one after another from plPan, so ch 4 of step 2 goes to plPan + 4. The number of
    // steps is stored in the record of step 1. Selecting the scene comes last, when all of its
    // data is in place.
    void Scene(const std::vector<SceneStep>& steps) {
        for (int k = 1; k <= static_cast<int>(steps.size()); ++k) {
            program.Show.Set(plTime, k, 1, steps[k - 1].time);
            for (int ch = 0; ch < kChannelsPerScanner; ++ch)
                program.Show.Set(plPan + ch, k, 1, steps[k - 1].values[ch]);
        }
        program.Show.Set(plSteps, 1, 1, static_cast<int>(steps.size()));
        User([&] { w.Get<ComboBox>("ComboBoxShow").Select(0); });
    }
    // Calls the pad's handlers directly, without a release, which is enough to place slot 1.
    void Pad(int pan, int tilt) {
        User([&] {
            w.Image1.OnMouseDown(MouseButton::Left, pan, tilt);
            w.Image1.OnMouseMove(pan, tilt);
        });
    }
    // Channels 1..n as the calls since start-up left them (-1: never sent).
    std::vector<int> Wire(int n) const {
        // Index 0 is unused so that the channel number is the index. Replaying the calls in order
        // leaves the last value of each channel. dmx.Clear() empties the list being replayed, so
        // after it a channel reads -1 until it is sent again.
        std::vector<int> levels(kDmxChannels + 1, -1);
        for (const auto& [channel, value] : dmx.Sets()) levels[channel] = value;
        return {levels.begin() + 1, levels.begin() + 1 + n};
    }
    // The eight channels of the slot starting at `start`, as the wire holds them.
    std::vector<int> Scanner(int start) const {
        // The start is a channel number from 1, hence the minus one: slot 2 at 9 reads indices 8
        // to 15.
        const std::vector<int> wire = Wire(kDmxChannels);
        return {wire.begin() + start - 1, wire.begin() + start - 1 + kChannelsPerScanner};
    }
    // The channels a frame sends now: those of a colour click.
    std::size_t FrameLength() {
        // This has side effects: it empties the log and presses colour 3. Anything to be checked
        // about earlier calls must be read before it, and the wire afterwards holds just this one
        // frame.
        dmx.Clear();
        Click("VFarbe3");
        return dmx.Sets().size();
    }
    // The last `n` channels set, in order.
    std::vector<std::pair<int, int>> LastSets(std::size_t n) const {
        // The smaller of the two sizes keeps the iterator from going before the beginning when
        // fewer channels were set, in which case the result is shorter than n.
        const auto sets = dmx.Sets();
        return {sets.end() - static_cast<std::ptrdiff_t>(std::min(n, sets.size())), sets.end()};
    }
    std::vector<std::pair<int, bool>> toggled;
};

std::vector<int> Ints(const ScannerValues& v) { return {v.begin(), v.end()}; }

// Each case either names a piece of the error text or gives the entry expected. An entry that
// reads is also written out and parsed again, which ties RigSlotText to the parser's words.
TEST(RigEntry, ReadsTheWordsOfAFollowerAndNamesWhatItCannotRead) {
    struct Case {
        const char* key;
        const char* value;
        const char* error;  // a piece of the error text, or nullptr when it reads
        RigEntry entry;
    };
    // The words may come in any order with extra spaces between them, and an empty value is a slot
    // that neither follows nor turns. Slot 1 is refused because it is the one being followed. An
    // offset takes plain decimal digits from 0 to 99, so a sign or a hex prefix is an error too.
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
        // Safe to read only after the ASSERT above, since std::get throws when the variant holds
        // the error text.
        const RigEntry& e = std::get<RigEntry>(result);
        EXPECT_EQ(e.slot, c.entry.slot);
        EXPECT_EQ(e.follow_selected, c.entry.follow_selected);
        EXPECT_EQ(e.setup, c.entry.setup);
        // What is written back reads back the same.
        if (e.slot != 0) {
            // The follow line has slot 0 and no setup to write, so it is left out of this check.
            const auto again = ParseRigEntry(c.key, RigSlotText(e.setup));
            ASSERT_TRUE(std::holds_alternative<RigEntry>(again));
            EXPECT_EQ(std::get<RigEntry>(again).setup, e.setup);
        }
    }
}

// The order shows where inverting meets swapping. With pan 10 inverted to 245 and then swapped,
// the result is 200, 245; swapping first would invert the tilt value instead and give 55, 10.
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
    // Both ends of the range: inverting is 255 minus the value, so 0 and 255 trade places without
    // overflowing a byte.
    EXPECT_EQ(Mount({0, 255, 0, 0, 0, 0, 0, 0}, {.invert_pan = true, .invert_tilt = true}),
              (ScannerValues{255, 0, 0, 0, 0, 0, 0, 0}));
}

// The offset is added to the step and wrapped over the scene's length. Step 2 of 3 with offset 99
// comes to 2 again, as 99 is 33 whole rounds. A scene of 0 steps must give step 1 and not a
// division by zero.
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

// Slots 2 to 7 follow with a different mounting each, and slot 8 is mounted without following. The
// test then presses slot 8 in and out, and finally turns following off for the whole rig.
TEST(Rig, EveryFollowerTakesSlotOnesValuesThroughItsMountingInTheSameFrame) {
    RigRun r({{"follow", "selected"},
              {"slot 2", "follows"},
              {"slot 3", "follows invert-pan"},
              {"slot 4", "follows invert-tilt"},
              {"slot 5", "follows swap"},
              {"slot 6", "follows invert-pan swap"},
              {"slot 7", "follows invert-pan invert-tilt swap"},
              {"slot 8", "invert-pan"}});
    // Start-up sets the slots' buttons from the rig: slot 8 lacks the word follows, so its button
    // is up, while slot 7's is down.
    EXPECT_FALSE(r.w.Get<SpeedButton>("SpeedButton25").Down());
    EXPECT_TRUE(r.w.Get<SpeedButton>("SpeedButton24").Down());
    r.Pad(10, 200);
    ASSERT_EQ(r.Wire(2), (std::vector<int>{10, 200}));
    const std::vector<int> slot1 = r.Scanner(1);
    // The six channels after pan and tilt, which no mounting touches.
    const std::vector<int> rest = {slot1.begin() + 2, slot1.end()};
    const std::pair<int, int> expected[] = {{10, 200}, {245, 200}, {10, 55}, {200, 10}, {200, 245}, {55, 245}};
    for (int slot = 2; slot <= 7; ++slot) {
        SCOPED_TRACE(slot);
        std::vector<int> want = {expected[slot - 2].first, expected[slot - 2].second};
        want.insert(want.end(), rest.begin(), rest.end());
        // Slot n starts at 8n - 7 by default, so slot 2 is at 9 and slot 7 at 49.
        EXPECT_EQ(r.Scanner(8 * slot - 7), want);
    }
    // Index 56 is channel 57, the first of slot 8, and -1 means that it has not been sent since
    // start-up.
    EXPECT_EQ(r.Wire(64)[56], -1) << "slot 8 does not follow";
    EXPECT_EQ(r.FrameLength(), 56u) << "up to the last slot that follows";

    // A click on slot 8's toggle sends it at once; a second click sends it dark.
    r.dmx.Clear();
    r.Click("SpeedButton25");
    EXPECT_EQ(r.dmx.Sets().size(), 64u);
    // Slot 8's inverted pan is worked out from slot 1's in the same frame.
    EXPECT_EQ(r.Scanner(57)[0], 255 - r.Scanner(1)[0]);
    r.dmx.Clear();
    r.Click("SpeedButton25");
    // The frame ends at 56 again and no longer reaches slot 8, so its eight channels would keep
    // their last light if they were not zeroed separately.
    EXPECT_EQ(r.LastSets(9),
              (std::vector<std::pair<int, int>>{
                  {56, r.Scanner(49)[7]}, {57, 0}, {58, 0}, {59, 0}, {60, 0}, {61, 0}, {62, 0}, {63, 0}, {64, 0}}))
        << "one by one above the frame";
    EXPECT_EQ(r.FrameLength(), 56u);
    EXPECT_EQ(r.toggled, (std::vector<std::pair<int, bool>>{{8, true}, {8, false}}));

    // A rig set anew without following: every follower goes dark, the frame is slot 1's.
    r.dmx.Clear();
    r.User([&] { r.program.ScannerRig.SetRig(SettingsOf({{"follow", "off"}})); });
    // Has to come before FrameLength, which empties the log that Scanner reads.
    for (int slot = 2; slot <= 7; ++slot) EXPECT_EQ(r.Scanner(8 * slot - 7), std::vector<int>(8, 0));
    EXPECT_EQ(r.FrameLength(), 8u);
}

// Everything an operator does in a session that a follower could show up in.
void Session(RigRun& r) {
    // SpeedButton19 and SpeedButton20 belong to slots 2 and 3, and slot 3's is pressed twice so
    // that both a press and a release are covered. Slot 4 is toggled through the rig instead of
    // the window.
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
    // One round of the scene is 100 + 150 + 50 = 300, so 620 covers two rounds and stops 20 into
    // the third, past both wraps.
    r.clock.Advance(620);
    r.Click("BtnStop");
    r.Click("ShutOpenBut");
}

// The same session runs on a program without a rig and on rigs that name followers but do not
// follow, once because the follow line is absent and once because it says off. The DMX calls and
// the frames handed over ahead of time must be identical.
TEST(Rig, ARigThatDoesNotFollowSendsExactlyWhatTheProgramAlwaysSent) {
    RigRun plain({});
    Session(plain);
    for (const Lines& lines : {Lines{{"slot 2", "follows offset 1"}, {"slot 3", "follows invert-pan"}},
                               Lines{{"follow", "off"}, {"slot 2", "follows swap"}, {"slot 4", "follows"}}}) {
        SCOPED_TRACE(lines.front().first + " = " + lines.front().second);
        RigRun rigged(lines);
        Session(rigged);
        EXPECT_EQ(rigged.dmx.calls, plain.dmx.calls);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(rigged.dmx.held.size(), plain.dmx.held.size());
        for (std::size_t i = 0; i < plain.dmx.held.size(); ++i) {
            EXPECT_EQ(rigged.dmx.held[i].due, plain.dmx.held[i].due);
            EXPECT_EQ(rigged.dmx.held[i].levels, plain.dmx.held[i].levels);
        }
        // Neither the clicks on the slots' buttons nor the direct Toggle may report a change of
        // followers while the rig does not follow.
        EXPECT_TRUE(rigged.toggled.empty());
    }
}

// Slot 8's address is moved up, back down, pushed by slot 1's and at last typed too high. After
// each move the channels it has left must be dark.
TEST(Rig, AFollowerMovesWithItsAddressField) {
    RigRun r({{"follow", "selected"}, {"slot 8", "follows"}});
    // Besides checking the length, this leaves one full frame in the log for the two Scanner calls
    // below.
    ASSERT_EQ(r.FrameLength(), 64u);
    const std::vector<int> slot1 = r.Scanner(1);
    ASSERT_EQ(slot1, r.Scanner(57));

    r.dmx.Clear();
    r.User([&] { r.w.AdrSc(8).SetText("60"); });
    // Slot 8 at 60 ends at 67, so the frame has 67 channels. Slot 1 fills indices 0 to 7 and slot
    // 8 indices 59 to 66. The zeros between include channels 57 to 59, which slot 8 has just left.
    std::vector<int> want(67, 0);
    std::copy(slot1.begin(), slot1.end(), want.begin());
    std::copy(slot1.begin(), slot1.end(), want.begin() + 59);
    EXPECT_EQ(r.dmx.Sets(), Frame(want)) << "one frame, the old channels cleared";

    // Back down: the channels above the new end go dark after the frame.
    r.dmx.Clear();
    r.User([&] { r.w.AdrSc(8).SetText("57"); });
    // The frame is back to 64 channels, and the 3 that lie above it are set one at a time, which
    // makes 67 calls.
    ASSERT_EQ(r.dmx.Sets().size(), 67u);
    EXPECT_EQ(r.LastSets(3), (std::vector<std::pair<int, int>>{{65, 0}, {66, 0}, {67, 0}}));
    EXPECT_EQ(r.Scanner(57), slot1);

    // Pushed along by slot 1: slot 1's old first channel and slot 8's go dark.
    r.User([&] { r.w.AdrSc(1).SetText("2"); });
    EXPECT_EQ(r.Scanner(58), r.Scanner(2));
    // Both scanners moved up by one, so the first channel of each old place, 1 and 57, belongs to
    // nobody now.
    EXPECT_EQ(r.Wire(57)[0], 0);
    EXPECT_EQ(r.Wire(57)[56], 0);

    // A follower's channels are held to the buffer, as slot 1's are.
    r.dmx.Clear();
    r.User([&] { r.w.AdrSc(8).SetText("475"); });
    EXPECT_EQ(r.host.log.back(), kRangeError);
    // The range is tested before anything goes out, so a bad address does not send half a frame.
    EXPECT_EQ(r.dmx.Count(Op::Set), 0);
    // Leaving the field corrects the address to 472, which puts the slot's last channel at 479,
    // and the follower is sent there.
    r.User([&] { r.w.AdrSc(8).Leave(); });
    EXPECT_EQ(r.Scanner(472), r.Scanner(2));
}

// A scene whose steps differ on every channel.
const std::vector<SceneStep> kWave = {
    {100, {10, 20, 30, 40, 50, 60, 70, 80}},
    {200, {11, 21, 31, 41, 51, 61, 71, 81}},
    {300, {12, 22, 32, 42, 52, 62, 72, 82}},
};

// Seven ticks take the scene through its three steps twice and into the third round, so each
// offset is seen wrapping. At every tick the wire is compared with the step that each follower
// should show, and the frame held for the next step with what that step then leaves.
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
        // Steps count from 1 and kWave from 0, so index step % 3 is the step after the current
        // one: at step 3 it is index 0, the first step.
        EXPECT_EQ(r.Scanner(9), Ints(kWave[step % 3].values));
        // Two steps ahead, with the pan inverted after the step is chosen. At step 2 that is index
        // 0.
        EXPECT_EQ(r.Scanner(17), Ints(Mount(kWave[(step + 1) % 3].values, {.invert_pan = true})));
        // An offset of 4 in a scene of 3 steps comes to the same as an offset of 1.
        EXPECT_EQ(r.Scanner(25), Ints(kWave[step % 3].values));
        EXPECT_EQ(r.Scanner(33), Ints(kWave[step - 1].values));
        // The next step's frame, every follower in it, is what its tick leaves.
        const std::vector<int> ahead = {r.dmx.held.back().levels.begin(), r.dmx.held.back().levels.end()};
        // Moves the clock exactly to the next tick and no further, so CurStep advances by one. The
        // step it then shows decides how long to wait for the following tick.
        r.clock.Advance(due - r.clock.Now());
        due += kWave[r.program.State.CurStep - 1].time;
        // Five scanners of eight channels make up the 40 that are compared.
        EXPECT_EQ(ahead, r.Wire(40));
    }

    // STOP closes every follower too, and leaves them at slot 1's first step.
    r.dmx.Clear();
    r.Click("BtnStop");
    // Two channels for each of the five scanners, the third and the sixth from its start: 3 and 6
    // for slot 1, 11 and 14 for slot 2, and so on up to 35 and 38.
    EXPECT_EQ(r.LastSets(10),
              (std::vector<std::pair<int, int>>{
                  {3, 232}, {6, 0}, {11, 232}, {14, 0}, {19, 232}, {22, 0}, {27, 232}, {30, 0}, {35, 232}, {38, 0}}));
    // Stopped, an offset is nothing: a live value reaches every follower alike.
    r.Click("ShutOpenBut");
    for (int start : {9, 17, 25, 33}) {
        SCOPED_TRACE(start);
        std::vector<int> want = r.Scanner(1);
        // Slot 3 starts at 17, and its mounting still holds when stopped; only the offset has no
        // effect.
        if (start == 17) want[0] = 255 - want[0];
        EXPECT_EQ(r.Scanner(start), want);
    }
}

// Slot 3 joins a scene at its second step, rides through the next tick and leaves again. Both the
// live frame and the one already held for the next step have to change with it.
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
    // Step 2 plus the offset of 1 is step 3, at index 2.
    EXPECT_EQ(r.Scanner(17), Ints(Mount(kWave[2].values, {.invert_tilt = true})));
    EXPECT_EQ(r.program.ScannerRig.State().by_slot[3].follows, true);
    // The frame for the next step was made before the toggle, with two scanners. It has to be
    // replaced by one of 24 channels, or slot 3 would miss the next step.
    const std::vector<int> ahead = {r.dmx.held.back().levels.begin(), r.dmx.held.back().levels.end()};
    ASSERT_EQ(ahead.size(), 24u);
    // The second step lasts 200, so this is exactly its end. Slot 1 goes to step 3 and slot 3
    // wraps round to step 1.
    r.clock.Advance(200);
    EXPECT_EQ(r.Wire(24), ahead);
    EXPECT_EQ(r.Scanner(17), Ints(Mount(kWave[0].values, {.invert_tilt = true})));

    r.dmx.Clear();
    r.User([&] { r.program.ScannerRig.Toggle(3); });
    // A frame of 16 channels and then eight single zeros, 24 calls again.
    EXPECT_EQ(r.dmx.Sets().size(), 24u);
    EXPECT_EQ(r.Scanner(17), std::vector<int>(8, 0)) << "in a frame to 16, then one by one";
    EXPECT_EQ(r.dmx.held.back().levels.size(), 16u);
    EXPECT_EQ(r.toggled, (std::vector<std::pair<int, bool>>{{3, true}, {3, false}}));
    EXPECT_FALSE(r.program.ScannerRig.State().by_slot[3].follows);
    // Leaving clears only the word follows. The mounting stays, so pressing the slot again brings
    // it back turned and offset as before.
    EXPECT_EQ(r.program.ScannerRig.State().by_slot[3].mounting, (Mounting{.invert_tilt = true, .offset = 1}));
}

// ---- the rig file written back ----

const char* const kRigFile =
    "# the rig above the stage\n"
    "follow = selected                    # the slot buttons choose who follows slot 1\n"
    "slot 2 = follows invert-pan          # words: follows, invert-pan, invert-tilt, swap, offset N\n"
    "slot 3 = follows\n"
    "\n"
    "slot 4 = follows invert-pan invert-tilt offset 2\n"
    "slot 5 = invert-pan                  # mounted, but its button is up\n"
    "colour = red   # a key of another part\n";

// A small reader for these tests: it cuts comments, splits at the equals sign and skips blank
// lines and the colour key, which is no rig entry. Keys and values keep their outer spaces, so the
// parser has to trim them.
RigSettings SettingsOfText(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, line.find('#'));
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.substr(0, eq).find("colour") != std::string::npos) continue;
        lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return SettingsOf(lines);
}

// The text with line `n` (from 0) replaced.
std::string WithLine(std::string text, int n, const std::string& line) {
    // Each round moves past one line break. The text must have more than n lines: a search that
    // fails gives npos, and adding one would wrap round to the start of the text.
    std::size_t at = 0;
    for (int k = 0; k < n; ++k) at = text.find('\n', at) + 1;
    return text.replace(at, text.find('\n', at) - at, line);
}

// The third argument names the slot that was toggled, and just that slot's line may change.
// Comments, blank lines, the order of lines and the key of another part have to come through
// untouched.
TEST(RigFile, ATogglePressOrReleaseChangesOnlyTheWordFollowsOfItsSlot) {
    const RigSettings base = SettingsOfText(kRigFile);
    struct Case {
        const char* what;
        int slot;
        bool follows;
        int line;  // -1: the text stays as it is
        std::string becomes;
    };
    const Case kCases[] = {
        {"released, its comment keeps its column", 2, false, 2,
         "slot 2 = invert-pan                  # words: follows, invert-pan, invert-tilt, swap, offset N"},
        {"the only word released", 3, false, 3, "slot 3 ="},
        {"released in front of other words", 4, false, 5, "slot 4 = invert-pan invert-tilt offset 2"},
        {"pressed, put first", 5, true, 6, "slot 5 = follows invert-pan          # mounted, but its button is up"},
        {"pressed while it already says so", 3, true, -1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        RigSettings now = base;
        now.by_slot[c.slot].follows = c.follows;
        // The mounting in the settings never leaks into a toggle's write.
        now.by_slot[c.slot].mounting.swap = true;
        // Line -1 expects the text back unchanged, because the file already says what the toggle
        // asks for.
        const std::string want = c.line < 0 ? kRigFile : WithLine(kRigFile, c.line, c.becomes);
        EXPECT_EQ(RewriteRigText(kRigFile, now, c.slot), want);
    }

    // A slot without a line gets one at the end, with its words; a file without a final
    // line break gets one before it.
    RigSettings now = base;
    now.by_slot[7] = {.follows = true, .mounting = {.invert_tilt = true}};
    // A new line has no words to keep, so here the slot's mounting is written along with follows.
    EXPECT_EQ(RewriteRigText(kRigFile, now, 7), std::string(kRigFile) + "slot 7 = follows invert-tilt\n");
    EXPECT_EQ(RewriteRigText("follow = selected", now, 7), "follow = selected\nslot 7 = follows invert-tilt\n");
    // The last line of a slot is the one a reader keeps, so it is the one that changes;
    // CRLF line breaks stay.
    EXPECT_EQ(RewriteRigText("slot 6 = swap\r\nslot 6 = follows   # again\r\n", now, 6),
              "slot 6 = swap\r\nslot 6 =           # again\r\n");
    // The added line takes over the CRLF that the file already uses.
    EXPECT_EQ(RewriteRigText("slot 6 = follows\r\n", now, 7), "slot 6 = follows\r\nslot 7 = follows invert-tilt\r\n");
}

// Without a slot argument the follow line and all slots are brought up to date. A line that
// already means the same is left as it was spelt, and unknown keys and comments stay.
TEST(RigFile, TheDialogsSettingsWriteEverySlotAndKeepWhatTheyDoNotSay) {
    const RigSettings base = SettingsOfText(kRigFile);
    // Nothing changed: byte for byte, however the words were spelt.
    EXPECT_EQ(RewriteRigText(kRigFile, base), kRigFile);
    // The words stand in another order and with more spaces than the writer would use. Since they
    // mean the same, the line is not tidied.
    const std::string spelt = "slot 2 =   invert-pan    follows\n";
    EXPECT_EQ(RewriteRigText(spelt, SettingsOfText(spelt)), spelt);

    RigSettings now = base;
    now.follow_selected = false;
    now.by_slot[2].mounting = {.invert_pan = false, .invert_tilt = false, .swap = true, .offset = 12};
    // A slot set back to its defaults keeps its line with nothing after the equals sign. Slots 6
    // and 7 have defaults and no line, and they get none.
    now.by_slot[4] = {};
    now.by_slot[8] = {.follows = true, .mounting = {.offset = 3}};
    std::string want = kRigFile;
    // The value is shorter than the one it replaces, and spaces fill the gap so that the comment
    // stays in its column.
    want = WithLine(want, 1, "follow = off                         # the slot buttons choose who follows slot 1");
    want = WithLine(want, 2,
                    "slot 2 = follows swap offset 12      # words: follows, invert-pan, invert-tilt, swap, offset N");
    want = WithLine(want, 5, "slot 4 =");
    want += "slot 8 = follows offset 3\n";
    const std::string written = RewriteRigText(kRigFile, now);
    EXPECT_EQ(written, want);
    EXPECT_EQ(SettingsOfText(written), now) << "read back as written";

    // Words too long for the comment's column push it on, one space behind them; a line
    // a reader cannot take is written anew.
    now = {};
    now.by_slot[3] = {.follows = true,
                      .mounting = {.invert_pan = true, .invert_tilt = true, .swap = true, .offset = 99}};
    now.by_slot[5] = {.follows = true, .mounting = {}};
    EXPECT_EQ(RewriteRigText("slot 3 = swap  # x\nslot 5 = follows sideways\n", now),
              "slot 3 = follows invert-pan invert-tilt swap offset 99 # x\nslot 5 = follows\n");
    // A rig that follows, into an empty file.
    now.follow_selected = true;
    EXPECT_EQ(RewriteRigText("", now),
              "follow = selected\nslot 3 = follows invert-pan invert-tilt swap offset 99\nslot 5 = follows\n");
}

// Saves first into a folder that does not exist, then over a file with other content, and last
// onto a path that is a folder. An empty result means success and any other text says what went
// wrong.
TEST(RigFile, SavedWholeIntoItsFolderWhichIsMadeWhenMissing) {
    TempFolder folder;
    ASSERT_TRUE(folder.Made());
    const std::filesystem::path path = folder.Path("lumiroute/rig.conf");
    RigSettings now = SettingsOfText(kRigFile);
    now.by_slot[7].follows = true;
    EXPECT_EQ(SaveRigFile(path, now, 7), "");
    auto read = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The settings hold all the slots of kRigFile, but the save was for slot 7 alone, so the new
    // file has just that line.
    EXPECT_EQ(read(), "slot 7 = follows\n");
    { std::ofstream(path, std::ios::trunc) << kRigFile; }
    now.by_slot[3].follows = false;
    EXPECT_EQ(SaveRigFile(path, now, 3), "");
    EXPECT_EQ(read(), WithLine(kRigFile, 3, "slot 3 ="));
    // A folder where the file should be is refused and stays.
    std::filesystem::create_directory(folder.Path("rig.conf"));
    EXPECT_NE(SaveRigFile(folder.Path("rig.conf"), now), "");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("rig.conf")));
}

// Errors are collected and do not stop the loading. Each begins with the place given for its
// entry, which rfind from position 0 checks as a prefix.
TEST(RigFile, LoadingNamesEachLineItCannotTakeAndTakesTheRest) {
    const RigFileEntry entries[] = {
        {"follow", "selected", "rig.conf:1"}, {"slot 2", "follows offset 4", "rig.conf:2"},
        {"slot 9", "follows", "rig.conf:3"},  {"slot 3", "follows sideways", "rig.conf:4"},
        {"slot 2", "swap", "rig.conf:5"},
    };
    const LoadedRig loaded = LoadRig(entries);
    EXPECT_TRUE(loaded.settings.follow_selected);
    // The later line replaces the whole setup: neither the follows nor the offset 4 of the earlier
    // one is merged in.
    EXPECT_EQ(loaded.settings.by_slot[2], (RigSlot{.follows = false, .mounting = {.swap = true}})) << "the later line";
    // A line with one unknown word is dropped entirely, so its readable word follows does not
    // count either.
    EXPECT_EQ(loaded.settings.by_slot[3], RigSlot{});
    ASSERT_EQ(loaded.errors.size(), 2u);
    EXPECT_EQ(loaded.errors[0].rfind("rig.conf:3: slot 9", 0), 0u) << loaded.errors[0];
    EXPECT_EQ(loaded.errors[1].rfind("rig.conf:4: unknown word 'sideways'", 0), 0u) << loaded.errors[1];
}

// The turning goes by the order of the followers and not by slot number: with followers 3, 6 and 8
// the first and third are inverted. If the followers already stand that way, they are all set
// upright instead. Slots that do not follow are left as they are.
TEST(RigFan, EveryOtherFollowerTurnsAndASecondPressTurnsThemBack) {
    struct Case {
        const char* what;
        std::vector<int> followers;
        std::vector<int> inverted_before;
        std::vector<int> inverted_after;
    };
    const Case kCases[] = {
        {"upright rig", {2, 3, 4, 5}, {}, {2, 4}},
        {"gaps between followers", {3, 6, 8}, {}, {3, 8}},
        {"fanned already: back upright", {2, 3, 4}, {2, 4}, {}},
        {"a turned follower out of step is put in step", {2, 3}, {3}, {2}},
        {"a slot that does not follow keeps its mounting", {2}, {5}, {2, 5}},
        {"no followers", {}, {4}, {4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        RigSettings rig;
        rig.follow_selected = true;
        for (int k : c.followers) rig.by_slot[k].follows = true;
        for (int k : c.inverted_before) rig.by_slot[k].mounting.invert_pan = true;
        // Put on slot 3 in every case, whether it follows or not, to show that turning the pan
        // leaves the rest of the mounting alone.
        rig.by_slot[3].mounting.offset = 7;
        const RigSettings fanned = FanRig(rig);
        std::vector<int> inverted;
        for (int k = 2; k <= kSlots; ++k) {
            if (fanned.by_slot[k].mounting.invert_pan) inverted.push_back(k);
            EXPECT_EQ(fanned.by_slot[k].follows, rig.by_slot[k].follows);
        }
        EXPECT_EQ(inverted, c.inverted_after);
        EXPECT_EQ(fanned.by_slot[3].mounting.offset, 7);
    }
}

TEST(Rig, TheScannerResetReachesEveryFollowersColourChannel) {
    RigRun r(
        {{"follow", "selected"}, {"slot 3", "follows"}, {"slot 5", "follows invert-pan"}, {"slot 6", "invert-pan"}});
    r.dmx.Clear();
    r.Click("ResetBut");
    // The colour is the fifth channel of a scanner, so the starts 1, 17 and 33 give 5, 21 and 37.
    // Slot 6 does not follow and gets nothing, and the inverted pan of slot 5 plays no part.
    EXPECT_EQ(r.dmx.Sets(), (std::vector<std::pair<int, int>>{{5, 255}, {21, 255}, {37, 255}}));
    // The tick restores every colour from the buffer, followers' in the same frame.
    r.dmx.Clear();
    r.clock.Advance(1000);
    EXPECT_EQ(r.Scanner(17)[4], r.Scanner(1)[4]);
}

}  // namespace
}  // namespace lumiroute::testing
