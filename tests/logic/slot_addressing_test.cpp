// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;
using Sets = std::vector<std::pair<int, int>>;

class SlotAddressingTest : public ProgramTest {
protected:
    SlotAddressingTest() { StartUp(); }

    SpinEdit& Adr(int k) { return w.AdrSc(k); }
    std::string Label(int k) { return w.LabelVBAdr(k).Caption(); }
    std::vector<long long> Values() {
        std::vector<long long> v;
        for (int k = 1; k <= 8; ++k) v.push_back(Adr(k).Value());
        return v;
    }
    // Typing over the selected text: every intermediate number is a change of its own.
    void Type(int k, const std::string& text) {
        for (size_t i = 1; i <= text.size(); ++i) User([&] { Adr(k).SetText(text.substr(0, i)); });
    }
    // The frame after a move of slot 1 to `start`: zeros below, the live values from it.
    Sets MovedFrame(int start) {
        std::vector<int> values(start - 1, 0);
        for (int k = 0; k < 8; ++k) values.push_back(program.Output.LiveValues[k]);
        return Frame(values);
    }
};

TEST_F(SlotAddressingTest, RaisingSlotOnePushesEverySlotAboveInRedWithOneBeepPerPush) {
    User([&] { Adr(1).StepUp(); });

    EXPECT_EQ(Values(), (std::vector<long long>{2, 10, 18, 26, 34, 42, 50, 58}));
    EXPECT_EQ(Label(1), "2 - 9");
    EXPECT_EQ(Label(2), "10 - 17");
    EXPECT_EQ(Label(8), "58 - 65");
    for (int k = 2; k <= 8; ++k) EXPECT_EQ(Adr(k).TextColor(), "clRed") << k;
    EXPECT_EQ(Adr(1).TextColor(), "clWindowText");
    EXPECT_EQ(host.log, std::vector<std::string>(7, "beep"));
    // The live values move with the slot (the shutter's live value too, which the
    // start-up blackout had closed only at the output).
    EXPECT_EQ(dmx.Sets(), MovedFrame(2));
    EXPECT_EQ(program.Output.StartAdr(8), 58);
    EXPECT_EQ(program.Output.EndAdr(1), 9);
}

TEST_F(SlotAddressingTest, LoweringSlotOneMovesNothingElseAndDarkensTheChannelsItLeft) {
    User([&] { Adr(1).StepUp(); });
    dmx.Clear();
    host.log.clear();

    User([&] { Adr(1).StepDown(); });
    EXPECT_EQ(Adr(2).Value(), 10);
    EXPECT_EQ(Adr(2).TextColor(), "clRed");
    EXPECT_EQ(Label(1), "1 - 8");
    // The frame of the new place, then channel 9, which only the old place held.
    Sets expected = MovedFrame(1);
    expected.emplace_back(9, 0);
    EXPECT_EQ(dmx.Sets(), expected);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(program.Output.DmxBuffer()[9], 0);
}

TEST_F(SlotAddressingTest, AMoveDownLeavesNoCopyOfTheScannerOnItsOldChannels) {
    const struct { int from, to; } cases[] = {{100, 50}, {100, 96}, {416, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        User([&] { Adr(1).SetText(std::to_string(c.from)); });
        dmx.Clear();
        User([&] { Adr(1).SetText(std::to_string(c.to)); });

        // In the same event: the new frame, then every old channel above it dark.
        Sets expected = MovedFrame(c.to);
        for (int ch = std::max(c.from, c.to + 8); ch < c.from + 8; ++ch) {
            expected.emplace_back(ch, 0);
            EXPECT_EQ(program.Output.DmxBuffer()[ch], 0) << ch;
        }
        EXPECT_EQ(dmx.Sets(), expected);
        EXPECT_EQ(dmx.Count(Op::EndOfEvent), 1);
    }
}

TEST_F(SlotAddressingTest, DownArrowAtOneIsCorrectedBackAndTheFrameGoesOutTwice) {
    User([&] { Adr(1).StepDown(); });
    EXPECT_EQ(Adr(1).Value(), 1);
    EXPECT_EQ(Label(1), "1 - 8");
    EXPECT_EQ(host.log, std::vector<std::string>{"beep"});
    Sets twice = MovedFrame(1);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(dmx.Sets(), twice);
}

TEST_F(SlotAddressingTest, ASlotBelowItsNeighboursRangeIsCorrectedInBlack) {
    User([&] { Adr(3).SetText("5"); });
    EXPECT_EQ(Adr(3).Text(), "17");
    EXPECT_EQ(Adr(3).TextColor(), "clBlack");
    EXPECT_EQ(Label(3), "17 - 24");
    EXPECT_EQ(host.log, std::vector<std::string>{"beep"});
}

TEST_F(SlotAddressingTest, APushRunsTheNeighbourNestedThenColoursItRedThenBeeps) {
    // Spin-edit changes and beeps in one log, to see their order.
    for (int k = 6; k <= 8; ++k)
        Adr(k).observer = [&](Control& c) {
            auto& e = static_cast<SpinEdit&>(c);
            host.log.push_back(e.Name() + " " + e.Text() + " " + e.TextColor());
        };
    User([&] { Adr(6).SetText("50"); });
    const std::vector<std::string> expected = {
        "AdrSc6 50 clWindowText", "AdrSc6 50 clBlack",
        "AdrSc7 58 clWindowText", "AdrSc7 58 clBlack",
        "AdrSc8 66 clWindowText", "AdrSc8 66 clBlack",
        "AdrSc8 66 clRed",        "beep",
        "AdrSc7 58 clRed",        "beep",
    };
    EXPECT_EQ(host.log, expected);
}

TEST_F(SlotAddressingTest, TypingRunsTheRulesOnEveryIntermediateNumber) {
    Type(1, "25");
    EXPECT_EQ(Values(), (std::vector<long long>{25, 33, 41, 49, 57, 65, 73, 81}));
    EXPECT_EQ(host.Count("beep"), 14);
    // "2" moved the scanner first, then "25".
    Sets expected = MovedFrame(2);
    const Sets second = MovedFrame(25);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(dmx.Sets(), expected);

    // Taking the number back down leaves the pushed slots where they were pushed.
    User([&] { Adr(1).SetText("2"); });
    EXPECT_EQ(Adr(2).Value(), 33);
    EXPECT_EQ(Label(1), "2 - 9");
}

TEST_F(SlotAddressingTest, ASlotsOwnChangeTurnsItBlackWhateverItsNeighboursDo) {
    User([&] { Adr(3).SetText("30"); });
    ASSERT_EQ(Adr(4).TextColor(), "clRed");

    User([&] { Adr(4).SetText("50"); });  // pushes slot 5
    EXPECT_EQ(Adr(4).TextColor(), "clBlack");
    EXPECT_EQ(Adr(5).TextColor(), "clRed");

    User([&] { Adr(4).SetText("1"); });  // corrects itself
    EXPECT_EQ(Adr(4).Value(), 38);
    EXPECT_EQ(Adr(4).TextColor(), "clBlack");
}

TEST_F(SlotAddressingTest, SlotOneAtTheHighestOfferedAddressPushesAllToTheirMaximumAndSends) {
    User([&] { Adr(1).SetText("416"); });
    EXPECT_EQ(Values(), (std::vector<long long>{416, 424, 432, 440, 448, 456, 464, 472}));
    EXPECT_EQ(Label(1), "416 - 423");
    EXPECT_EQ(Label(8), "472 - 479");
    EXPECT_EQ(host.log, std::vector<std::string>(7, "beep"));
    EXPECT_EQ(dmx.Sets(), MovedFrame(416));
}

// Typed numbers the spin edit does not limit until the field is left.
struct TypedCase {
    const char* text;
    int start_after;  // StartAdr(1) after the failing handler
    int end_after;
    const char* label_after;
};

TEST_F(SlotAddressingTest, TypedAddressesThatDoNotFitEndInARangeErrorUntilTheFieldIsLeft) {
    const TypedCase cases[] = {
        {"70000", 1, 8, "1 - 8"},        // the start address is not 16-bit: nothing stored
        {"65530", 65530, 8, "1 - 8"},    // the start fits, its end does not
        {"500", 500, 507, "500 - 507"},  // fits 16 bits, but the channels pass the buffer
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramRig r;
        RecordingDmx& d = r.dmx;
        ScriptedHost& h = r.host;
        Program& p = r.program;
        r.StartUp();
        const auto buffer = p.Output.DmxBuffer();

        p.Input([&] { p.Window.AdrSc(1).SetText(c.text); });
        // The push ran first and stays done.
        EXPECT_EQ(p.Window.AdrSc(8).Value(), 472);
        EXPECT_EQ(h.Count("beep"), 7);
        EXPECT_EQ(h.log.back(), kRangeError);
        EXPECT_EQ(h.Count(kRangeError), 1);
        EXPECT_EQ(p.Output.StartAdr(1), c.start_after);
        EXPECT_EQ(p.Output.EndAdr(1), c.end_after);
        EXPECT_EQ(p.Window.LabelVBAdr(1).Caption(), c.label_after);
        EXPECT_EQ(d.Count(Op::Set), 0);
        EXPECT_EQ(p.Output.DmxBuffer(), buffer);

        // Leaving limits the text, which runs the handler once more.
        d.Clear();
        h.log.clear();
        p.Input([&] { p.Window.AdrSc(1).Leave(); });
        EXPECT_EQ(p.Window.AdrSc(1).Text(), "416");
        EXPECT_EQ(p.Window.LabelVBAdr(1).Caption(), "416 - 423");
        EXPECT_EQ(p.Output.EndAdr(1), 423);
        EXPECT_TRUE(h.log.empty());
        EXPECT_EQ(d.Sets().size(), 423u);
    }
}

// The platform moves the focus off a field as it is disabled, with a typed text not yet
// limited: that is no leaving by the operator. Left there, the field would move slot 1
// under a running reset (cutting its 255 short) or under a playing scene.
TEST_F(SlotAddressingTest, AFieldLockedWhileTypedInIsNotLeftUntilItTakesInputAgain) {
    struct Case {
        const char* lock;    // the button that locks the field
        const char* unlock;  // nothing: the reset's tick unlocks it
        long long wait;
    };
    for (const Case c : {Case{"ResetBut", "", 1000}, Case{"BtnPlay", "BtnStop", 0}}) {
        SCOPED_TRACE(c.lock);
        ProgramRig r;
        r.StartUp();
        r.program.Show.Set(plSteps, 1, 1, 2);
        r.User([&] { r.w.Get<ComboBox>("ComboBoxShow").Select(0); });
        r.User([&] { r.w.AdrSc(1).SetText("010"); });  // typed, not left: slot 1 at 10
        r.Click(c.lock);
        r.dmx.Clear();
        r.host.log.clear();

        r.User([&] { r.w.AdrSc(1).Leave(); });
        EXPECT_EQ(r.w.AdrSc(1).Text(), "010");
        EXPECT_EQ(r.dmx.Count(Op::Set), 0);
        EXPECT_TRUE(r.host.log.empty());

        r.clock.Advance(c.wait);
        if (*c.unlock) r.Click(c.unlock);
        r.dmx.Clear();
        r.User([&] { r.w.AdrSc(1).Leave(); });
        EXPECT_EQ(r.w.AdrSc(1).Text(), "10");
        EXPECT_EQ(r.program.Output.StartAdr(1), 10);
        EXPECT_EQ(r.dmx.Sets().size(), 17u) << "the slot's frame, as any change of slot 1 sends it";
    }
}

TEST_F(SlotAddressingTest, SlotsTwoToEightNeverTouchTheOutput) {
    const auto buffer = program.Output.DmxBuffer();
    for (int k = 2; k <= 8; ++k) {
        User([&] { Adr(k).StepUp(); });
        User([&] { Adr(k).SetText("0"); });    // corrected upwards
        User([&] { Adr(k).SetText("470"); });  // pushes the slots above
        User([&] { Adr(k).Leave(); });
    }
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_EQ(program.Output.DmxBuffer(), buffer);
    EXPECT_EQ(program.Output.StartAdr(1), 1);
    EXPECT_EQ(Label(1), "1 - 8");
    EXPECT_EQ(host.Count(kRangeError), 0);
}

}  // namespace
}  // namespace lumiroute::testing
