// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_fixture.h"
#include "temp_folder.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

class PlaybackTest : public ProgramTest {
protected:
    PlaybackTest() { StartUp(); }

    // Scene `scene` gets `times.size()` steps; step k has time times[k-1] and pan 10·k.
    void MakeScene(int scene, const std::vector<int>& times) {
        for (size_t k = 1; k <= times.size(); ++k) {
            program.Show.Set(plTime, static_cast<long long>(k), scene, times[k - 1]);
            program.Show.Set(plPan, static_cast<long long>(k), scene, static_cast<int>(10 * k));
        }
        program.Show.Set(plSteps, 1, scene, static_cast<int>(times.size()));
    }
    void Select(int scene) {
        User([&] { w.Get<ComboBox>("ComboBoxShow").Select(scene - 1); });
    }
    bool On(const std::string& name) { return w.Find(name)->Enabled(); }
    int Step() { return program.State.CurStep; }
    int Pan() { return program.Output.LiveValues.Pan; }
    bool GroupsEnabled(bool enabled) {
        for (const char* g :
             {"GroupBox1", "GroupBox2", "GroupBox3", "GroupBox4", "GroupBox5", "PanTiltSpeed", "PanTiltMove"})
            if (On(g) != enabled) return false;
        return true;
    }
};

TEST_F(PlaybackTest, ATwoStepSceneLoopsEachStepForItsOwnTime) {
    MakeScene(1, {300, 500});
    program.Show.Set(plShutter, 2, 1, 0);
    Select(1);
    EXPECT_TRUE(On("BtnPlay"));
    Click("BtnPlay");
    EXPECT_TRUE(GroupsEnabled(false));
    EXPECT_TRUE(On("BtnStop"));
    EXPECT_FALSE(On("BtnPlay"));
    EXPECT_FALSE(On("BtnEdit"));
    EXPECT_EQ(Last(6), 245);  // step 1's own shutter

    // Step, time on the clock when it came: 1 for 300 ms, 2 for 500 ms, and round again.
    std::vector<std::pair<int, long long>> seen = {{1, 0}};
    const long long start = clock.Now();
    for (int ms = 0; ms < 2400; ++ms) {
        clock.Advance(1);
        if (seen.empty() || seen.back().first != Step()) seen.emplace_back(Step(), clock.Now() - start);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, long long>>{
                        {1, 0}, {2, 300}, {1, 800}, {2, 1100}, {1, 1600}, {2, 1900}, {1, 2400}}));
    EXPECT_EQ(Pan(), 10);

    // One tick is one event and ends with the new step's shutter.
    dmx.Clear();
    clock.Advance(300);
    EXPECT_EQ(dmx.Count(Op::EndOfEvent), 1);
    EXPECT_EQ(Last(1), 20);
    EXPECT_EQ(Last(6), 0);

    Click("BtnStop");
    EXPECT_FALSE(w.TimerSteps.Enabled());
    EXPECT_TRUE(GroupsEnabled(true));
    EXPECT_TRUE(On("BtnPlay"));
    EXPECT_FALSE(On("BtnStop"));
    EXPECT_TRUE(On("BtnEdit"));
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Last(6), 0);
    EXPECT_EQ(Last(3), 232);
}

TEST_F(PlaybackTest, ChoosingASceneWhilePlayingSwitchesAtOnceAndRunsOnAtTheOldInterval) {
    MakeScene(1, {300, 500});
    MakeScene(2, {1000, 1000, 1000});
    Select(1);
    Click("BtnPlay");
    clock.Advance(100);
    dmx.Clear();
    Select(2);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Pan(), 10);
    EXPECT_EQ(Last(6), 0);  // shown with the shutter closed
    EXPECT_FALSE(On("BtnPlay"));
    clock.Advance(199);
    EXPECT_EQ(Step(), 1);
    clock.Advance(1);  // still scene 1's first interval
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(program.State.CurScene, 2);

    // A scene of one step: STOP offers PLAY all the same, which shows step 1 on every tick.
    Select(3);
    Click("BtnStop");
    EXPECT_TRUE(On("BtnPlay"));
    Click("BtnPlay");
    clock.Advance(3000);
    EXPECT_EQ(Step(), 1);
}

TEST_F(PlaybackTest, StepsThatAFileCanHoldAndTheEditorCannotMake) {
    const struct {
        const char* what;
        int steps;
        int time_of_step_2;
        long long advance;
        int step_after;
    } cases[] = {
        {"0 ms holds the step", 2, 0, 60000, 2},
        {"a negative time holds the step", 2, -5, 60000, 2},
        {"a count above 100 wraps after step 100", 150, 10, 100 * 10, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 1; k <= 100; ++k) program.Show.Set(plTime, k, 4, 10);
        program.Show.Set(plTime, 2, 4, c.time_of_step_2);
        program.Show.Set(plSteps, 1, 4, c.steps);
        Select(4);
        Click("BtnPlay");
        clock.Advance(c.advance);
        EXPECT_EQ(Step(), c.step_after);
        EXPECT_TRUE(host.log.empty());
        Click("BtnStop");
    }
}

TEST_F(PlaybackTest, AStepCountOrTimeThatDoesNotFitEndsTheCommandWithARangeError) {
    // Selection and PLAY stop where they read a count outside 0..255.
    program.Show.Set(plSteps, 1, 5, 256);
    Select(5);
    EXPECT_EQ(host.log, std::vector<std::string>{kRangeError});
    EXPECT_EQ(program.State.CurScene, 5);
    EXPECT_EQ(Step(), 1);
    EXPECT_FALSE(On("BtnPlay"));
    host.log.clear();
    dmx.Clear();
    // Scene 5 made playable through the editor, then its count broken as a file could.
    Click("BtnEdit");
    for (int i = 0; i < 2; ++i) Click("BtnStepVor");
    Click("BtnEnd");  // scene 5 now has 3 steps
    program.Show.Set(plSteps, 1, 5, -1);
    dmx.Clear();
    Click("BtnPlay");
    EXPECT_EQ(host.log, std::vector<std::string>{kRangeError});
    EXPECT_EQ(dmx.Count(Op::Set), 0);
    EXPECT_TRUE(GroupsEnabled(true));
    EXPECT_FALSE(w.TimerSteps.Enabled());

    // A negative time of step 1 cannot become the interval: PLAY ends just before it.
    host.log.clear();
    program.Show.Set(plSteps, 1, 5, 3);
    program.Show.Set(plTime, 1, 5, -1000);
    Click("BtnPlay");
    EXPECT_EQ(host.log, std::vector<std::string>{kRangeError});
    EXPECT_TRUE(GroupsEnabled(false));
    EXPECT_TRUE(On("BtnStop"));
    EXPECT_FALSE(w.TimerSteps.Enabled());
    Click("BtnStop");
    EXPECT_TRUE(GroupsEnabled(true));
}

TEST_F(PlaybackTest, TicksGoOnBehindADialog) {
    MakeScene(1, {100, 100});
    Select(1);
    Click("BtnPlay");
    // The About box is open for half a second: five steps pass behind it.
    std::vector<int> behind;
    host.while_modal = [&] {
        for (int i = 0; i < 5; ++i) {
            clock.Advance(100);
            behind.push_back(Step());
        }
    };
    User([&] { w.Get<MenuItem>("Info1").Click(); });
    EXPECT_EQ(behind, (std::vector<int>{2, 1, 2, 1, 2}));
}

TEST_F(PlaybackTest, AStepThatCannotBeShownStopsTheSceneBeforeItsOnlyErrorBox) {
    // The broken step, and the step that STOP recalls with the shutter closed.
    for (int broken : {2, 1}) {
        SCOPED_TRACE(broken);
        MakeScene(1, {100, 100});
        program.Show.Set(plSpeed, 1, 1, 100);
        Select(1);
        Click("BtnPlay");
        if (broken == 1) clock.Advance(100);  // on step 2: the next tick wraps to step 1
        program.Show.Set(plPan, broken, 1, 999);
        // The box stays open for a second of ticks.
        bool playing_behind_the_box = true;
        host.while_modal = [&] {
            playing_behind_the_box = w.TimerSteps.Enabled();
            clock.Advance(1000);
        };
        dmx.Clear();
        clock.Advance(100);
        EXPECT_EQ(host.log, std::vector<std::string>{kRangeError});
        EXPECT_FALSE(playing_behind_the_box);
        EXPECT_FALSE(w.TimerSteps.Enabled());
        EXPECT_FALSE(On("BtnStop"));
        EXPECT_TRUE(On("BtnPlay"));
        EXPECT_TRUE(On("BtnEdit"));
        EXPECT_TRUE(GroupsEnabled(true));
        EXPECT_EQ(Step(), 1);
        // Whatever of the recall went out, the shutter closes last.
        const auto sets = dmx.Sets();
        ASSERT_GE(sets.size(), 2u);
        EXPECT_EQ(std::vector(sets.end() - 2, sets.end()), (std::vector<std::pair<int, int>>{{3, 232}, {6, 0}}));
        if (broken == 2) EXPECT_EQ(Pan(), 10);
        host.while_modal = nullptr;
        host.log.clear();
        program.Show.Set(plPan, broken, 1, 10 * broken);
    }
}

TEST_F(PlaybackTest, SelectionAndStopRecallStepOneBeforeTheShutterCloses) {
    MakeScene(1, {300, 500});
    program.Show.Set(plSpeed, 1, 1, 100);  // Blackout's speed is 232
    const std::vector<std::pair<int, int>> closed = {{3, 232}, {6, 0}};
    dmx.Clear();
    Select(1);
    auto sets = dmx.Sets();
    EXPECT_EQ(std::vector(sets.end() - 2, sets.end()), closed);
    EXPECT_EQ(program.Output.LiveValues.Speed, 100);

    Click("BtnPlay");
    clock.Advance(300);
    ASSERT_EQ(Step(), 2);
    dmx.Clear();
    Click("BtnStop");
    sets = dmx.Sets();
    EXPECT_EQ(std::vector(sets.end() - 2, sets.end()), closed);
    EXPECT_EQ(Pan(), 10);
}

TEST_F(PlaybackTest, EditAndPlaySendTheShutterOfTheStepTheyRecalled) {
    MakeScene(1, {300, 500});
    program.Show.Set(plShutter, 1, 1, 250);
    for (const char* button : {"BtnEdit", "BtnPlay"}) {
        SCOPED_TRACE(button);
        Select(1);
        Click("ShutCloseBut");  // the live shutter differs from the step's
        ASSERT_EQ(Last(6), 0);
        Click(button);
        EXPECT_EQ(Last(6), 250);
        Click(std::string(button) == "BtnEdit" ? "BtnExit" : "BtnStop");
    }
}

TEST_F(PlaybackTest, SelectionStartsTheSceneAtStepOneAndOffersPlayOnlyForTwoSteps) {
    MakeScene(1, {300, 500});
    MakeScene(2, {1000, 1000, 1000});
    Select(1);
    EXPECT_TRUE(On("BtnPlay"));
    Select(3);  // one step, stopped
    EXPECT_FALSE(On("BtnPlay"));

    Select(1);
    Click("BtnPlay");
    clock.Advance(300);
    ASSERT_EQ(Step(), 2);
    Select(2);
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Pan(), 10);
    EXPECT_EQ(program.Show.At(plPan, 2, 2), 20);
}

TEST_F(PlaybackTest, OpenFollowsTheStepCountOfTheSelectedScene) {
    TempFolder folder;
    const struct {
        int scene1, scene2;
        bool play;
    } cases[] = {{5, 1, false}, {1, 3, true}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scene1) + " " + std::to_string(c.scene2));
        ProgramRig r;
        r.StartUp();
        r.User([&] { r.w.Get<ComboBox>("ComboBoxShow").Select(1); });  // scene 2, one step
        ASSERT_FALSE(r.w.Find("BtnPlay")->Enabled());
        ShowData show;
        show.InitShowData(1000, {128, 128, 232, 0, 0, 245, 124, 76});
        show.Set(plSteps, 1, 1, c.scene1);
        show.Set(plSteps, 1, 2, c.scene2);
        r.host.dialog_answers.push_back(folder.WriteShow("show.lrt", show));
        r.User([&] { r.w.Get<MenuItem>("ffnen1").Click(); });
        EXPECT_EQ(r.program.State.SceneSteps, c.scene2);
        EXPECT_EQ(r.w.Find("BtnPlay")->Enabled(), c.play);
        EXPECT_EQ(r.w.Find("Speichern1")->Enabled(), c.play);
        EXPECT_EQ(r.host.log, std::vector<std::string>{"open dialog"});
    }
}

}  // namespace
}  // namespace lumiroute::testing
