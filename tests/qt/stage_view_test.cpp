// SPDX-License-Identifier: GPL-3.0-or-later
// The stage view draws the frame's spots: where each driven slot's beam falls and in
// what colour, nothing for a closed shutter, and no listener or timer while it is shut.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include "session_fixture.h"
#include "ui/stage_view.h"

namespace lumiroute::ui {
namespace {

class StageViewTest : public SessionTest {
protected:
    StageViewTest() {
        Start();
        RigSettings rig;
        rig.follow_selected = true;
        rig.by_slot[4] = {.follows = true, .mounting = {.invert_pan = true}};
        session->Input([&] { session->Logic().ScannerRig.SetRig(rig); });
        Do([&] {
            Models().Image1.OnMouseDown(MouseButton::Left, 60, 90);
            Models().Image1.OnMouseMove(60, 90);
        });
        View().ActionFor("Buehnenansicht1")->trigger();
        stage = View().findChild<StageView*>("StageView");
    }
    void Do(const std::function<void()>& event) {
        session->Input(event);
        QApplication::processEvents();
    }
    void Press(const char* name) {
        Do([&] { Models().Get<SpeedButton>(name).Click(); });
    }
    // The colour drawn at the middle of each driven slot's spot.
    std::vector<QColor> SpotColours() {
        const QImage shot = stage->grab().toImage();
        std::vector<QColor> colours;
        for (const StageSpot& s : stage->Spots())
            colours.push_back(shot.pixelColor(stage->StagePoint(s.look.x, s.look.y).toPoint()));
        return colours;
    }

    StageView* stage = nullptr;
};

TEST_F(StageViewTest, DrawsEachDrivenSlotWhereItsBeamFallsInItsColour) {
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->isVisible());
    EXPECT_TRUE(stage->Listening());
    Press("ShutOpenBut");  // the frame holds a closed shutter until then
    Press("VFarbe2");      // red
    ASSERT_EQ(stage->Spots().size(), 2u);
    EXPECT_EQ(stage->Spots()[1].slot, 4);
    EXPECT_NEAR(stage->Spots()[0].look.x + stage->Spots()[1].look.x, 1, 1e-9) << "slot 4 hangs inverted in pan";
    for (const QColor& c : SpotColours()) {
        EXPECT_GT(c.red(), 180) << c.name().toStdString();
        EXPECT_LT(c.green(), 80) << c.name().toStdString();
    }
    Press("VFarbe5");  // blue
    for (const QColor& c : SpotColours()) {
        EXPECT_GT(c.blue(), 180) << c.name().toStdString();
        EXPECT_LT(c.red(), 80) << c.name().toStdString();
    }
    EXPECT_FALSE(stage->Animating()) << "nothing moves";

    // A closed shutter leaves the floor where the spots were.
    const QImage before = stage->grab().toImage();
    const QColor floor = before.pixelColor(stage->StagePoint(0.4, 0.97).toPoint());
    Press("ShutCloseBut");
    for (const QColor& c : SpotColours()) EXPECT_EQ(c, floor);
    // A strobe flashes by itself; closing the view stops it and every listener.
    Press("StrobeBut");
    EXPECT_TRUE(stage->Animating());
    stage->close();
    EXPECT_FALSE(stage->Animating());
    EXPECT_FALSE(stage->Listening());
}

}  // namespace
}  // namespace lumiroute::ui
