// SPDX-License-Identifier: GPL-3.0-or-later
// The timer driver on a real Qt event loop: a handler that opens a nested event loop,
// as a modal dialog does, must leave the other timers ticking and never be re-entered.

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QTimer>

#include "panel/main_window.h"
#include "ui/timer_driver.h"

namespace lumiroute::ui {
namespace {

TEST(TimerDriver, ATickThatOpensANestedLoopLetsOtherTimersTickAndIsNotReentered) {
    MainWindow window;
    int entries = 0;
    TimerDriver driver(window, [&](const std::function<void()>& event) {
        ++entries;
        event();
    });
    Timer& dialog_opener = window.TimerSteps;
    Timer& other = *window.FindTimer("TimerScWahl");

    // Whatever goes wrong, no loop outlives this.
    QEventLoop outer, nested;
    QTimer::singleShot(5000, &outer, [&] {
        nested.exit(1);
        outer.exit(1);
    });

    int opener_ticks = 0, depth = 0, deepest = 0, other_ticks = 0, nested_result = -1;
    dialog_opener.OnTimer = [&] {
        deepest = std::max(deepest, ++depth);
        if (++opener_ticks == 1)
            nested_result = nested.exec();
        else
            outer.quit();
        --depth;
    };
    other.OnTimer = [&] {
        // Three of the opener's intervals pass while its dialog is open.
        if (++other_ticks == 15) nested.quit();
    };
    for (Timer* t : {&window.TimerReset, &dialog_opener, &other}) t->SetEnabled(false);
    dialog_opener.SetInterval(10);
    other.SetInterval(2);
    dialog_opener.SetEnabled(true);
    other.SetEnabled(true);

    ASSERT_EQ(outer.exec(), 0);
    EXPECT_EQ(nested_result, 0);
    EXPECT_EQ(opener_ticks, 2);
    EXPECT_EQ(deepest, 1);
    EXPECT_GE(other_ticks, 15);
    EXPECT_EQ(entries, opener_ticks + other_ticks);
}

// Start-up runs before the driver exists: a timer it leaves running must tick once the
// driver takes it over, and one it leaves stopped must not.
TEST(TimerDriver, TakesOverTimersAlreadyRunning) {
    MainWindow window;
    for (const auto& t : window.Timers()) t->SetEnabled(false);
    Timer& running = window.TimerSteps;
    Timer& stopped = window.TimerReset;
    running.SetInterval(5);
    running.SetEnabled(true);
    stopped.SetInterval(1);
    int running_ticks = 0, stopped_ticks = 0;
    QEventLoop loop;
    running.OnTimer = [&] {
        if (++running_ticks == 3) loop.quit();
    };
    stopped.OnTimer = [&] { ++stopped_ticks; };
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });

    TimerDriver driver(window, [](const std::function<void()>& event) { event(); });
    ASSERT_EQ(loop.exec(), 0);
    EXPECT_EQ(running_ticks, 3);
    EXPECT_EQ(stopped_ticks, 0);
}

}  // namespace
}  // namespace lumiroute::ui
