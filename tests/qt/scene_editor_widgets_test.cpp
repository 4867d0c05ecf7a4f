// SPDX-License-Identifier: GPL-3.0-or-later
// The scene editor driven through the drawn Scene Setter: a scene recorded with clicks
// on the real widgets, routed by Qt, then read back from the monitor row, the step and
// time displays, the show data and the last state of every channel at the output.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <map>

#include "session_fixture.h"

namespace lumiroute::ui {
namespace {

using testing::RecordingDmx;

class SceneEditorWidgetsTest : public SessionTest {
protected:
    SceneEditorWidgetsTest() {
        StartActive();
        dmx.Clear();
    }

    bool Down(const char* name) { return session->Logic().Window.Get<SpeedButton>(name).Down(); }

    // What each channel 1..n last received: the state a fixture would be in.
    std::vector<int> Wire(int n) const {
        std::map<int, int> last;
        for (auto [channel, value] : dmx.Sets()) last[channel] = value;
        std::vector<int> v;
        for (int c = 1; c <= n; ++c) v.push_back(last.count(c) ? last.at(c) : -1);
        return v;
    }
};

TEST_F(SceneEditorWidgetsTest, ThreeStepSceneRecordedWithClicksEndsOnItsFirstStepInTheDark) {
    Click("BtnEdit");
    EXPECT_EQ(Text("StaticLabelSteps"), "1");
    EXPECT_FALSE(W("BtnEdit")->isEnabled());
    EXPECT_FALSE(W("ComboBoxShow")->isEnabled());
    EXPECT_FALSE(W("BtnStepZu")->isEnabled());
    EXPECT_EQ(Wire(8), (std::vector<int>{128, 128, 232, 0, 0, 245, 124, 76}));  // the shutter opens for editing

    Click("VFarbe3");   // colour 36
    Click("Gobo3But");  // gobo 78
    Click("BtnStepVor");
    EXPECT_EQ(Text("StaticLabelSteps"), "2");
    EXPECT_TRUE(W("BtnStepZu")->isEnabled());
    EXPECT_TRUE(W("BtnEnd")->isEnabled());
    // Step 2 still holds the start-up show, and the controls follow it.
    EXPECT_TRUE(Down("VFarbe1"));
    EXPECT_TRUE(Down("Gobo1But"));
    EXPECT_EQ(Text("Label14"), "0");

    Click("BtnSecPlu");
    EXPECT_EQ(Text("StaticTime"), "02:00");
    Click("VFarbe5");  // colour 68
    Click("BtnStepVor");
    EXPECT_EQ(Text("StaticLabelSteps"), "3");
    EXPECT_EQ(Text("StaticTime"), "01:00");  // step 3's own time, not the one just set

    Click("BtnMsecPlu");
    EXPECT_EQ(Text("StaticTime"), "01:10");
    Click("Gobo5But");  // gobo 142
    dmx.Clear();
    Click("BtnEnd");

    EXPECT_EQ(Text("StaticLabelSteps"), "1");
    EXPECT_EQ(Text("StaticTime"), "01:00");
    // Time, pan .. effect and the step count; the shutter reads 0 after the blackout.
    const char* monitor[] = {"1000", "128", "128", "232", "78", "36", "0", "124", "76", "3"};
    for (int k = 0; k < 10; ++k) {
        const std::string name = "Label" + std::to_string(41 + k);
        EXPECT_EQ(Text(name.c_str()), monitor[k]) << name;
    }
    EXPECT_TRUE(Down("VFarbe3"));
    EXPECT_TRUE(Down("Gobo3But"));
    EXPECT_TRUE(Down("ShutCloseBut"));
    EXPECT_EQ(Wire(8), (std::vector<int>{128, 128, 232, 78, 36, 0, 124, 76}));

    const ShowData& show = session->Logic().Show;
    struct Row {
        int step;
        std::vector<int> planes;  // time, pan, tilt, speed, gobo, colour, shutter, rotation, effect
    };
    const Row rows[] = {
        {1, {1000, 128, 128, 232, 78, 36, 245, 124, 76}},
        {2, {2000, 128, 128, 232, 0, 68, 245, 124, 76}},
        {3, {1100, 128, 128, 232, 142, 0, 245, 124, 76}},
    };
    for (const Row& r : rows) {
        for (int p = plTime; p <= plEffect; ++p)
            EXPECT_EQ(show.At(p, r.step, 1), r.planes[p]) << "step " << r.step << " plane " << p;
    }
    EXPECT_EQ(show.At(plSteps, 1, 1), 3);
    EXPECT_EQ(show.At(plGobo, 1, 2), 0);  // other scenes untouched

    // Back to idle: the editing buttons are off and take no clicks.
    EXPECT_TRUE(W("BtnEdit")->isEnabled());
    EXPECT_TRUE(W("BtnPlay")->isEnabled());
    EXPECT_TRUE(W("BtnSpeichern")->isEnabled());
    EXPECT_TRUE(W("ComboBoxShow")->isEnabled());
    for (const char* name : {"BtnEnd", "BtnExit", "BtnStepVor", "BtnStepZu", "BtnSecPlu", "BtnMsecMin"}) {
        EXPECT_FALSE(W(name)->isEnabled()) << name;
    }
    dmx.Clear();
    Click("BtnStepVor");
    Click("BtnSecPlu");
    EXPECT_EQ(Text("StaticLabelSteps"), "1");
    EXPECT_EQ(Text("StaticTime"), "01:00");
    EXPECT_TRUE(dmx.Sets().empty());
}

// The list keeps its colours when locked unless told otherwise, and then nothing on
// screen says that another scene cannot be chosen while one is being edited.
TEST_F(SceneEditorWidgetsTest, TheSceneListLooksLockedWhileEditing) {
    QWidget* list = W("ComboBoxShow");
    const QImage idle = list->grab().toImage();
    Click("BtnEdit");
    ASSERT_FALSE(list->isEnabled());
    EXPECT_NE(list->grab().toImage(), idle);
    Click("BtnExit");
    ASSERT_TRUE(list->isEnabled());
    EXPECT_EQ(list->grab().toImage(), idle);
}

}  // namespace
}  // namespace lumiroute::ui
