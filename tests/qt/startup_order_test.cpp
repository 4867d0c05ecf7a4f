// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up stages run before the application is asked for anything, and what they
// asked of it comes at Start, before the window: the operator answers the warning
// first, as when the stages ran inside the application.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "session_fixture.h"

namespace lumiroute::ui {
namespace {

using Op = testing::RecordingDmx::Op;

class StartupOrderTest : public SessionTest {};

bool AnyWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

TEST_F(StartupOrderTest, TheWarningWaitsForStartAndIsAnsweredBeforeTheWindowShows) {
    dmx.open_result = 0;
    session->RunStartStages();
    // The stages' DMX traffic is complete, and nobody has been asked anything yet.
    ASSERT_FALSE(dmx.calls.empty());
    EXPECT_EQ(dmx.calls.front().op, Op::Open);
    EXPECT_EQ(dmx.calls.back().op, Op::EndOfEvent);
    const auto stage_calls = dmx.calls;
    QApplication::processEvents();
    EXPECT_FALSE(AnyWindowShown());
    EXPECT_EQ(style.hint_pause_ms, 700);

    bool box_seen = false;
    QTimer guard;
    guard.setSingleShot(true);
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QObject::connect(&guard, &QTimer::timeout, box, [box] { box->done(-1); });
        guard.start(5000);
        box_seen = true;
        EXPECT_EQ(box->windowTitle(), "Warnung");
        EXPECT_EQ(box->text(), "Druckerport nicht vorhanden!");
        // The hint pause came first, as the stages asked for it.
        EXPECT_EQ(style.hint_pause_ms, 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_TRUE(w == box || !w->isVisible()) << w->metaObject()->className();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    });
    Start();
    EXPECT_TRUE(box_seen);
    EXPECT_TRUE(View().isVisible());
    // Answering the box sent nothing, and Start ran the stages only once.
    EXPECT_EQ(dmx.calls, stage_calls);
}

}  // namespace
}  // namespace lumiroute::ui
