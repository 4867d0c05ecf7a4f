// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/file_dialog.h"
#include "manual_clock.h"

namespace lumiroute {
namespace {

struct RadioFixture : ::testing::Test {
    RadioFixture() {
        auto group = std::make_shared<RadioGroup>();
        for (auto* b : {&a, &b, &c}) {
            b->GroupIndex = 6;
            b->JoinGroup(group);
            b->OnClick = [this, b] { clicks.push_back(b->Name()); };
        }
        a.SetDown(true);
    }
    SpeedButton a{"A"}, b{"B"}, c{"C"};
    std::vector<std::string> clicks;
};

TEST_F(RadioFixture, ClickPressesAndReleasesTheOthersAndAClickOnThePressedOneFiresAgain) {
    b.Click();
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down());
    b.Click();
    EXPECT_TRUE(b.Down());
    EXPECT_EQ(clicks, (std::vector<std::string>{"B", "B"}));
}

TEST_F(RadioFixture, DownFromCodeFiresNoClickAndReleasingFromCodeIsIgnored) {
    c.SetDown(true);
    EXPECT_TRUE(c.Down());
    EXPECT_FALSE(a.Down());
    c.SetDown(false);
    EXPECT_TRUE(c.Down());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(RadioFixture, DisabledContainerTakesNoClick) {
    Control box{"Box", ControlKind::GroupBox};
    box.AddChild(b);
    box.SetEnabled(false);
    b.Click();
    EXPECT_FALSE(b.Down());
    EXPECT_TRUE(clicks.empty());
}

TEST(SpeedButton, MomentaryNeverStaysDownAndToggleFlips) {
    SpeedButton momentary{"Flash"};
    int clicks = 0;
    momentary.OnClick = [&] { ++clicks; };
    momentary.Click();
    momentary.SetDown(true);
    EXPECT_FALSE(momentary.Down());
    EXPECT_EQ(clicks, 1);

    SpeedButton toggle{"SpeedButton18"};
    toggle.GroupIndex = 9;
    toggle.AllowAllUp = true;
    toggle.JoinGroup(std::make_shared<RadioGroup>());
    toggle.Click();
    EXPECT_TRUE(toggle.Down());
    toggle.Click();
    EXPECT_FALSE(toggle.Down());
}

TEST(ScrollBar, PositionFromCodeIsClampedAndRaisesChangeOnlyOnADifference) {
    ScrollBar bar{"VeloBar1"};
    bar.Init(0, 232, 232);
    bar.SetSmallChange(8);
    std::vector<int> seen;
    bar.OnChange = [&] { seen.push_back(bar.Position()); };

    bar.SetPosition(232);  // same: nothing
    bar.SetPosition(500);  // clamps to 232: nothing
    bar.SetPosition(-5);   // clamps to 0
    bar.LineUp();          // already at Min
    bar.LineDown();
    bar.End();
    bar.PageUp();
    EXPECT_EQ(seen, (std::vector<int>{0, 8, 232, 231}));
}

TEST(ScrollBar, ChangeRaisedByCodeRunsNestedBeforeTheSetterReturns) {
    ScrollBar bar{"BarColorScroll"};
    bar.Init(128, 255, 128);
    std::vector<std::string> order;
    bar.OnChange = [&] { order.push_back("change"); };
    order.push_back("before");
    bar.SetPosition(200);
    order.push_back("after");
    EXPECT_EQ(order, (std::vector<std::string>{"before", "change", "after"}));
}

TEST(SpinEdit, ValueIsTheNumberTheTextHolds) {
    struct Case {
        const char* text;
        long long value;
    };
    // Beyond 32 bits a text holds no number; leading zeros count for nothing.
    const Case cases[] = {
        {"25", 25},
        {"500", 500},
        {"-3", -3},
        {"", 0},
        {"-", 0},
        {"1a", 0},
        {"70000", 70000},
        {"99999999999", 0},
        {"00000000025", 25},
        {"-0000000000007", -7},
        {"+000", 0},
        {"0002147483648", 0},
    };
    for (const Case& c : cases) {
        SpinEdit e{"AdrSc1"};
        e.Init(0, 416, 1);
        e.SetText(c.text);
        EXPECT_EQ(e.Value(), c.value) << "text '" << c.text << "'";
    }
}

TEST(SpinEdit, TakesDigitsAndSignsOnlyFromTheOperator) {
    struct Case {
        const char* text;
        bool taken;
    };
    // An empty text or a lone sign is no number, yet a text the field may hold; a
    // full-width digit five is no digit.
    const Case cases[] = {
        {"0123456789", true},    {"-", true},  {"+12", true},  {"", true},     {"-+-", true},  {"a", false},
        {"12a", false},          {" ", false}, {"1 2", false}, {"1.5", false}, {"1,5", false}, {"\t", false},
        {"\xEF\xBC\x95", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SpinEdit::AcceptsText(c.text), c.taken) << "text '" << c.text << "'";
    EXPECT_TRUE(SpinEdit::AcceptsTyped(U'7'));
    EXPECT_FALSE(SpinEdit::AcceptsTyped(U'e'));
    EXPECT_FALSE(SpinEdit::AcceptsTyped(U'\x0665'));  // Arabic-Indic five
}

TEST(SpinEdit, SetValueLimitsAndEveryTextChangeRunsTheHandler) {
    SpinEdit e{"AdrSc2"};
    e.Init(8, 424, 9);
    std::vector<std::string> seen;
    e.OnChange = [&] { seen.push_back(e.Text()); };
    e.SetText("1");  // typing: handler sees every intermediate text
    e.SetText("10");
    e.SetValue(10);    // same text: nothing
    e.SetValue(1000);  // limited to MaxValue
    e.SetText("3");
    e.Leave();     // leaving limits to MinValue
    e.StepDown();  // the arrow from 8 gives 7, below MinValue: limited, same text
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "10", "424", "3", "8"}));
}

TEST(TimerAndClock, TicksEveryIntervalWhileEnabledAndANewIntervalRestartsTheCount) {
    Timer t{"TimerSteps"};
    testing::ManualClock clock;
    clock.Attach(t);
    std::vector<long long> ticks;
    t.OnTimer = [&] { ticks.push_back(clock.Now()); };

    clock.Advance(5000);  // disabled: nothing
    t.SetEnabled(true);
    clock.Advance(2500);
    t.SetInterval(300);  // restarts at 7500
    clock.Advance(700);
    t.SetEnabled(false);
    clock.Advance(5000);
    EXPECT_EQ(ticks, (std::vector<long long>{6000, 7000, 7800, 8100}));
}

TEST(TimerAndClock, HandlerThatChangesItsIntervalRestartsFromTheTick) {
    Timer t{"TimerSteps"};
    testing::ManualClock clock;
    clock.Attach(t);
    std::vector<long long> ticks;
    t.OnTimer = [&] {
        ticks.push_back(clock.Now());
        t.SetInterval(t.Interval() == 1000 ? 250 : 1000);
    };
    t.SetEnabled(true);
    clock.Advance(2600);
    EXPECT_EQ(ticks, (std::vector<long long>{1000, 1250, 2250, 2500}));
}

TEST(MenuItem, DisabledItemOrMenuRunsNoHandler) {
    MenuItem menu{"DMX1"}, start{"Start1"};
    menu.AddChild(start);
    int clicks = 0;
    start.OnClick = [&] { ++clicks; };
    start.Click();
    menu.SetEnabled(false);
    start.Click();
    menu.SetEnabled(true);
    start.SetEnabled(false);
    start.Click();
    EXPECT_EQ(clicks, 1);
}

TEST(ImagePad, KeepsTheMouseOnlyWhileTheLeftButtonIsHeld) {
    ImagePad pad{"Image1"};
    pad.SetSize(276, 276);
    std::vector<std::string> seen;
    pad.OnMouseDown = [&](MouseButton, int x, int y) {
        seen.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    };
    pad.OnMouseMove = [&](int x, int y) { seen.push_back("move " + std::to_string(x) + "," + std::to_string(y)); };
    pad.OnMouseUp = [&](MouseButton, int x, int y) {
        seen.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };

    // Left: everything reaches the handlers, inside the pad or not.
    pad.MouseDown(MouseButton::Left, 10, 10);
    pad.MouseMove(-40, 300);
    pad.MouseUp(MouseButton::Left, -40, 300);
    // Right (and middle): only what happens over the pad.
    pad.MouseDown(MouseButton::Right, 10, 10);
    pad.MouseMove(-40, 100);
    pad.MouseMove(275, 275);
    pad.MouseUp(MouseButton::Right, 276, 10);
    pad.MouseMove(5, 5);
    pad.MouseUp(MouseButton::Middle, 5, 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"down 10,10", "move -40,300", "up -40,300", "down 10,10", "move 275,275",
                                              "move 5,5", "up 5,5"}));
}

TEST(FileDialog, TheDriveRootOrNoFolderStartsInTheHomeFolder) {
    const struct {
        const char* initial;
        const char* start;
    } cases[] = {{"C:", "/home/op"}, {"", "/home/op"}, {"/srv/shows", "/srv/shows"}};
    for (const auto& c : cases) {
        FileDialogSettings s;
        s.initial_dir = c.initial;
        EXPECT_EQ(DialogStartFolder(s, "/home/op"), c.start) << c.initial;
    }
}

}  // namespace
}  // namespace lumiroute
