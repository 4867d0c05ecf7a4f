// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running program on the offscreen display, for tests that drive the drawn window:
// the recorded DMX calls, the session, and mouse input that enters at the window, as
// the display server delivers it, so that Qt picks the receiving widget itself (a
// disabled one takes nothing) and keeps it while a button is held.

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <memory>

#include "recording_dmx.h"
#include "ui/app_session.h"

namespace lumiroute::ui {

class SessionTest : public ::testing::Test {
protected:
    // The window as created: start-up has not run yet.
    SessionTest() : session(std::make_unique<AppSession>(dmx, &style)) {}

    // Start-up, and the window on screen.
    void Start() {
        session->Start();
        QApplication::processEvents();
    }
    // Start-up, and the window on screen and active, so that it takes keys and clicks.
    void StartActive() {
        session->Start();
        QApplication::setActiveWindow(&View());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&View(), 2000));
    }

    WindowView& View() { return session->View(); }
    MainWindow& Models() { return session->Logic().Window; }
    QWidget* W(const char* name) { return View().WidgetFor(name); }
    QString Text(const char* name) { return static_cast<QLabel*>(W(name))->text(); }

    QPoint InWindow(QWidget* target, QPoint at) { return target->mapTo(&View(), at); }
    void Press(QWidget* target, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(View().windowHandle(), b, {}, InWindow(target, at));
    }
    void Release(QWidget* target, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(View().windowHandle(), b, {}, InWindow(target, at));
    }
    void MoveTo(QWidget* target, QPoint at) { QTest::mouseMove(View().windowHandle(), InWindow(target, at)); }
    // A left click in the middle of the named control.
    void Click(const char* name) {
        QWidget* w = W(name);
        Press(w, w->rect().center());
        Release(w, w->rect().center());
    }

    testing::RecordingDmx dmx;
    HintPauseStyle style;
    std::unique_ptr<AppSession> session;
};

}  // namespace lumiroute::ui
