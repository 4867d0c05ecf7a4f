// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program_fixture.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

class SceneEditorTest : public ProgramTest {
protected:
    SceneEditorTest() { StartUp(); }

    std::string Caption(const std::string& name) { return w.Get<Control>(name).Caption(); }
    // Which of the editor's controls are enabled, as one string: "+" on, "-" off, in the
    // order time buttons, list, EXIT, forward, back, END SCENE, EDIT, open, Show menu,
    // save button, PLAY, Save and Save As.
    std::string Enabled() {
        std::string out;
        for (const char* name : {"BtnSecPlu", "ComboBoxShow", "BtnExit", "BtnStepVor", "BtnStepZu", "BtnEnd", "BtnEdit",
                                 "BtnLaden", "Datei1", "BtnSpeichern", "BtnPlay", "Speichern1", "Speichernunter1"})
            out += w.Find(name)->Enabled() ? '+' : '-';
        return out;
    }
    int Steps(int scene) { return program.Show.At(plSteps, 1, scene); }
    ShowState& state = program.State;
};

TEST_F(SceneEditorTest, EditStartsAtStepOneAndSendsItsShutter) {
    dmx.Clear();
    Click("BtnEdit");
    EXPECT_EQ(Caption("StaticLabelSteps"), "1");
    EXPECT_EQ(Caption("StaticTime"), "01:00");
    // The last frame, from ApplyShutter, carries the stored shutter.
    const auto sets = dmx.Sets();
    EXPECT_EQ(sets[sets.size() - 3], std::make_pair(6, 245));
    EXPECT_EQ(Enabled(), "+-++---------");
    for (const char* b : {"BtnSecMin", "BtnMsecPlu", "BtnMsecMin"}) EXPECT_TRUE(w.Find(b)->Enabled()) << b;
}

TEST_F(SceneEditorTest, StepsEnableTheirNeighboursAtTheEdges) {
    Click("BtnEdit");
    Click("BtnStepVor");
    EXPECT_EQ(state.CurStep, 2);
    EXPECT_EQ(Enabled(), "+-++++-------");
    Click("BtnStepZu");
    EXPECT_EQ(state.CurStep, 1);
    EXPECT_EQ(Enabled(), "+-++---------");
    for (int i = 0; i < 99; ++i) Click("BtnStepVor");
    EXPECT_EQ(state.CurStep, 100);
    EXPECT_EQ(Enabled(), "+-+-++-------");
    Click("BtnStepVor");  // disabled: nothing happens
    EXPECT_EQ(state.CurStep, 100);
    Click("BtnStepZu");
    EXPECT_EQ(state.CurStep, 99);
    EXPECT_EQ(Enabled(), "+-++++-------");
}

TEST_F(SceneEditorTest, LeavingAStepStoresItAndANewStepShowsWhatIsStoredThere) {
    User([&] { w.Get<ComboBox>("ComboBoxShow").Select(2); });  // scene 3
    program.State.CurScene = 3;
    Click("BtnEdit");
    Click("VFarbe3");
    Click("BtnSecPlu");
    Click("BtnStepVor");
    EXPECT_EQ(program.Show.At(plColor, 1, 3), 36);
    EXPECT_EQ(program.Show.At(plTime, 1, 3), 2000);
    EXPECT_EQ(program.Show.At(plColor, 1, 1), 0);
    // Step 2 was never stored: it brings the defaults, nothing carries over.
    EXPECT_EQ(state.StepTime, 1000);
    EXPECT_EQ(program.Output.LiveValues.Color, 0);
    EXPECT_TRUE(w.VFarbe1.Down());
}

TEST_F(SceneEditorTest, EndSceneMakesTheStepTheLastAndGoesIdleWithTheShutterClosed) {
    Click("BtnEdit");
    for (int i = 0; i < 4; ++i) Click("BtnStepVor");
    Click("Gobo3But");
    dmx.Clear();
    Click("BtnEnd");
    EXPECT_EQ(Steps(1), 5);
    EXPECT_EQ(state.SceneSteps, 5);
    EXPECT_EQ(program.Show.At(plGobo, 5, 1), 78);
    EXPECT_EQ(state.CurStep, 1);
    EXPECT_EQ(Caption("StaticLabelSteps"), "1");
    EXPECT_EQ(Caption("Label50"), "5");
    EXPECT_EQ(Caption("Label45"), "0");  // step 1's gobo
    EXPECT_EQ(Enabled(), "-+----+++++++");
    const auto sets = dmx.Sets();
    EXPECT_EQ(std::vector(sets.end() - 2, sets.end()), (std::vector<std::pair<int, int>>{{3, 232}, {6, 0}}));

    // Ending it again at step 4: steps above keep their data but leave the scene.
    Click("BtnEdit");
    for (int i = 0; i < 3; ++i) Click("BtnStepVor");
    Click("BtnEnd");
    EXPECT_EQ(Steps(1), 4);
    EXPECT_EQ(program.Show.At(plGobo, 5, 1), 78);
}

TEST_F(SceneEditorTest, ExitKeepsTheCountOffersSavingAndOffersPlayOnlyForALongerScene) {
    Click("BtnEdit");
    Click("BtnStepVor");
    Click("BtnExit");
    EXPECT_EQ(Steps(1), 1);
    EXPECT_EQ(Caption("Label50"), "0");  // SceneSteps, untouched since start-up
    // A show of one-step scenes is saved after EXIT, since END SCENE needs two steps.
    EXPECT_EQ(Enabled(), "-+----++++-++");
    EXPECT_EQ(dmx.Sets().back(), std::make_pair(6, 0));

    // A 5-step scene: the time changed at step 3 stays, and so does the count.
    Click("BtnEdit");
    for (int i = 0; i < 4; ++i) Click("BtnStepVor");
    Click("BtnEnd");
    Click("BtnEdit");
    Click("BtnStepVor");
    Click("BtnStepVor");
    Click("BtnMsecPlu");
    Click("BtnExit");
    EXPECT_EQ(Steps(1), 5);
    EXPECT_EQ(program.Show.At(plTime, 3, 1), 1100);
    EXPECT_EQ(Enabled(), "-+----+++++++");
}

TEST_F(SceneEditorTest, ExitOffersPlayByTheScenesStoredCountNotByTheCountLastSelected) {
    const struct {
        int stored, selected;
        bool play;
    } cases[] = {{3, 0, true}, {1, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " " + std::to_string(c.selected));
        program.Show.Set(plSteps, 1, 1, c.stored);
        state.SceneSteps = static_cast<std::uint8_t>(c.selected);
        Click("BtnEdit");
        Click("BtnExit");
        EXPECT_EQ(w.Find("BtnPlay")->Enabled(), c.play);
    }
}

TEST_F(SceneEditorTest, TheTimeButtonsMoveInTenthsBetween00_10And21_90) {
    const struct {
        int from_ms;
        const char* button;
        int to_ms;
        const char* shown;
    } cases[] = {
        {1000, "BtnSecMin", 100, "00:10"},    {100, "BtnMsecMin", 100, "00:10"},
        {200, "BtnMsecMin", 100, "00:10"},    {2000, "BtnMsecMin", 2000, "02:00"},
        {900, "BtnMsecPlu", 900, "00:90"},    {1500, "BtnSecMin", 500, "00:50"},
        {20000, "BtnSecPlu", 21000, "21:00"}, {21000, "BtnSecPlu", 21000, "21:00"},
        {21900, "BtnSecMin", 20900, "20:90"}, {2500, "BtnSecMin", 1500, "01:50"},
        {1100, "BtnMsecMin", 1000, "01:00"},  {1000, "BtnMsecPlu", 1100, "01:10"},
        {500, "BtnSecMin", 500, "00:50"},     {1900, "BtnSecMin", 900, "00:90"},
    };
    Click("BtnEdit");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from_ms) + " " + c.button);
        state.LoadStepTime(c.from_ms);
        program.Recall.ShowStepTime();
        Click(c.button);
        EXPECT_EQ(state.StepTime, c.to_ms);
        EXPECT_EQ(state.StepSeconds * 1000 + state.StepHundredths * 10, c.to_ms);
        EXPECT_EQ(Caption("StaticTime"), c.shown);
    }
}

TEST_F(SceneEditorTest, AHundredthsPlusThatWouldPassTheLargestTimeDoesNothing) {
    const struct {
        int stored, after;
        const char* shown;
    } cases[] = {{2147483547, 2147483647, "2147483:64"},
                 {2147483548, 2147483548, "2147483:54"},
                 {2147483647, 2147483647, "2147483:64"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        program.Show.Set(plTime, 1, 1, c.stored);
        Click("BtnEdit");
        Click("BtnMsecPlu");
        EXPECT_EQ(state.StepTime, c.after);
        EXPECT_EQ(Caption("StaticTime"), c.shown);
        Click("BtnExit");
        EXPECT_EQ(program.Show.At(plTime, 1, 1), c.after);
    }
}

}  // namespace
}  // namespace lumiroute::testing
