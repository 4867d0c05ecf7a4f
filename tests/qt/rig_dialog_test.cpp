// SPDX-License-Identifier: GPL-3.0-or-later
// The rig at the desk: the DMX menu's new last entries, the dialog whose OK sets the rig
// and writes its file while Cancel leaves both, and the toggles written back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <fstream>
#include <functional>

#include "session_fixture.h"
#include "temp_folder.h"
#include "ui/rig_dialog.h"
#include "ui/stage_view.h"

namespace lumiroute::ui {
namespace {

class RigDialogTest : public SessionTest {
protected:
    RigDialogTest() {
        session->KeepRigFile(RigFile());
        Start();
    }

    std::string RigFile() const { return folder.Path("rig.conf"); }
    std::string RigText() const {
        std::ifstream in(RigFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    QMenu* DmxMenu() { return View().ActionFor("DMX1")->menu(); }

    // Opens the dialog from its menu entry, runs `with` on it while it is open, and
    // returns once the dialog has ended and its result is applied.
    void WithDialog(const std::function<void(RigDialog&)>& with) {
        bool ran = false;
        QTimer poll;
        int tries = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<RigDialog*>(QApplication::activeModalWidget());
            if (++tries > 300) poll.stop();
            if (!dialog) return;
            poll.stop();
            ran = true;
            with(*dialog);
        });
        poll.start(10);
        View().ActionFor("Scanner1")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran && !QApplication::activeModalWidget(); }, 5000));
    }
    template <class W>
    W* In(RigDialog& d, const QString& name) {
        W* w = d.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    testing::TempFolder folder;
};

TEST_F(RigDialogTest, TheDmxMenuEndsWithTheRigAndTheStageAndNoEntryMoved) {
    QStringList texts;
    for (QAction* a : DmxMenu()->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Start", "Stop", QString::fromUtf8("Druckerport ausw\xC3\xA4hlen"), "S&canner...",
                                  QString::fromUtf8("&B\xC3\xBChnenansicht..."), "&Takt...", "&MIDI..."}));
}

TEST_F(RigDialogTest, OkSetsTheRigAndWritesItsFileCancelChangesNothing) {
    Models().AdrSc(3).SetText("40");
    WithDialog([&](RigDialog& d) {
        EXPECT_EQ(In<QLabel>(d, "RigAddress3")->text(), "40") << "as the address field holds it";
        EXPECT_FALSE(In<QCheckBox>(d, "RigFollows1")->isEnabled()) << "slot 1 leads";
        In<QCheckBox>(d, "RigFollowSelected")->setChecked(true);
        In<QCheckBox>(d, "RigFollows3")->setChecked(true);
        In<QCheckBox>(d, "RigFollows5")->setChecked(true);
        In<QCheckBox>(d, "RigSwap5")->setChecked(true);
        In<QSpinBox>(d, "RigOffset3")->setValue(2);
        // The fan turns the first follower; a second press turns it back, a third again.
        QPushButton* fan = In<QPushButton>(d, "RigFan");
        fan->click();
        EXPECT_TRUE(In<QCheckBox>(d, "RigInvertPan3")->isChecked());
        EXPECT_FALSE(In<QCheckBox>(d, "RigInvertPan5")->isChecked());
        fan->click();
        EXPECT_FALSE(In<QCheckBox>(d, "RigInvertPan3")->isChecked());
        fan->click();
        // Enter is OK, wherever the focus stands.
        In<QSpinBox>(d, "RigOffset3")->setFocus();
        QTest::keyClick(In<QSpinBox>(d, "RigOffset3"), Qt::Key_Return);
    });
    const RigSettings rig = session->Logic().ScannerRig.State();
    EXPECT_TRUE(rig.follow_selected);
    EXPECT_EQ(rig.by_slot[3], (RigSlot{.follows = true, .mounting = {.invert_pan = true, .offset = 2}}));
    EXPECT_EQ(rig.by_slot[5], (RigSlot{.follows = true, .mounting = {.swap = true}}));
    EXPECT_TRUE(Models().Get<SpeedButton>("SpeedButton20").Down()) << "slot 3's toggle";
    EXPECT_EQ(RigText(), "follow = selected\nslot 3 = follows invert-pan offset 2\nslot 5 = follows swap\n");

    WithDialog([&](RigDialog& d) {
        EXPECT_TRUE(In<QCheckBox>(d, "RigInvertPan3")->isChecked()) << "opens with the rig as it stands";
        In<QCheckBox>(d, "RigFollows3")->setChecked(false);
        In<QCheckBox>(d, "RigFollowSelected")->setChecked(false);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(session->Logic().ScannerRig.State(), rig);
    EXPECT_EQ(RigText(), "follow = selected\nslot 3 = follows invert-pan offset 2\nslot 5 = follows swap\n");

    // A toggle of the following rig writes its word back, and nothing else.
    session->Input([&] { Models().Get<SpeedButton>("SpeedButton22").Click(); });
    EXPECT_EQ(RigText(), "follow = selected\nslot 3 = follows invert-pan offset 2\nslot 5 = swap\n");
}

TEST_F(RigDialogTest, AnOpenStageViewShowsTheMountingTheDialogSet) {
    WithDialog([&](RigDialog& d) {
        In<QCheckBox>(d, "RigFollowSelected")->setChecked(true);
        In<QCheckBox>(d, "RigFollows2")->setChecked(true);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    session->Input([&] {
        Models().Get<SpeedButton>("ShutOpenBut").Click();
        Models().Image1.OnMouseDown(MouseButton::Left, 60, 90);
        Models().Image1.OnMouseMove(60, 90);
    });
    View().ActionFor("Buehnenansicht1")->trigger();
    auto* stage = View().findChild<StageView*>("StageView");
    ASSERT_NE(stage, nullptr);
    QApplication::processEvents();
    ASSERT_EQ(stage->Spots().size(), 2u);
    const double before = stage->Spots()[1].look.x;
    // Only the rig changes: no control the view watches shows it.
    WithDialog([&](RigDialog& d) {
        In<QCheckBox>(d, "RigInvertPan2")->setChecked(true);
        QTest::keyClick(&d, Qt::Key_Return);
    });
    QApplication::processEvents();
    ASSERT_EQ(stage->Spots().size(), 2u);
    EXPECT_NEAR(stage->Spots()[1].look.x, 1 - before, 1e-9) << "slot 2 now hangs inverted in pan";
}

}  // namespace
}  // namespace lumiroute::ui
