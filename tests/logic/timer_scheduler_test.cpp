// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/controls.h"
#include "controls/timer_scheduler.h"
#include "manual_clock.h"

namespace lumiroute {
namespace {

using testing::ManualClock;
using Ticks = std::vector<long long>;

TEST(TimerScheduler, WhenAChangeRestartsTheCount) {
    struct Case {
        const char* name;
        std::function<void(Timer&, ManualClock&)> script;  // starts disabled, interval 1000
        Ticks ticks;
    };
    const Case cases[] = {
        {"enabling counts from now",
         [](Timer& t, ManualClock& c) {
             c.Advance(300);
             t.SetEnabled(true);
             c.Advance(2500);
         },
         {1300, 2300}},
        {"a new interval while enabled counts from now",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(700);
             t.SetInterval(400);
             c.Advance(1000);
         },
         {1100, 1500}},
        {"the same interval again lets the count run on",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(700);
             t.SetInterval(1000);
             c.Advance(600);
         },
         {1000}},
        {"a report that changes nothing lets the count run on",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(700);
             t.observer(t);
             c.Advance(600);
         },
         {1000}},
        {"an interval changed and changed back still restarts",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(700);
             t.SetInterval(500);
             t.SetInterval(1000);
             c.Advance(1100);
         },
         {1700}},
        {"an interval set while disabled waits for enabling",
         [](Timer& t, ManualClock& c) {
             t.SetInterval(200);
             c.Advance(500);
             t.SetEnabled(true);
             c.Advance(450);
         },
         {700, 900}},
        {"disabling and enabling again counts anew",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(1500);
             t.SetEnabled(false);
             c.Advance(200);
             t.SetEnabled(true);
             c.Advance(1000);
         },
         {1000, 2700}},
        {"interval 0 never fires",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             t.SetInterval(0);
             c.Advance(5000);
         },
         {}},
        {"a negative interval never fires",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             t.SetInterval(-5);
             c.Advance(5000);
         },
         {}},
        {"an interval after interval 0 counts from now",
         [](Timer& t, ManualClock& c) {
             t.SetInterval(0);
             t.SetEnabled(true);
             c.Advance(500);
             t.SetInterval(100);
             c.Advance(200);
         },
         {600, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timer t{"TimerSteps"};
        ManualClock clock;
        clock.Attach(t);
        Ticks ticks;
        t.OnTimer = [&] { ticks.push_back(clock.Now()); };
        c.script(t, clock);
        EXPECT_EQ(ticks, c.ticks);
    }
}

// Each step stands for its own length while its handler spends time on the way: the
// last step still begins at the exact sum of those before it.
TEST(TimerScheduler, StepsThatSetTheirOwnLengthDoNotAddTheHandlersTime) {
    Timer t{"TimerSteps"};
    ManualClock clock;
    clock.Attach(t);
    const int lengths[] = {100, 250, 40, 2, 3000, 7};  // each longer than the handler
    Ticks ticks;
    long long expected_last = 0;
    for (int i = 0; i < 3000; ++i) expected_last += lengths[i % 6];
    t.OnTimer = [&] {
        ticks.push_back(clock.Now());
        t.SetInterval(lengths[ticks.size() % 6]);
        clock.Advance(1);  // the handler's own time
    };
    t.SetInterval(lengths[0]);
    t.SetEnabled(true);
    clock.Advance(expected_last);
    ASSERT_EQ(ticks.size(), 3000u);
    EXPECT_EQ(ticks.back(), expected_last);
}

TEST(TimerScheduler, PeriodicTicksStayOnTheirGridForAnHour) {
    Timer t{"TimerScWahl"};
    ManualClock clock;
    clock.Attach(t);
    Ticks ticks;
    t.OnTimer = [&] {
        ticks.push_back(clock.Now());
        clock.Advance(3);
    };
    t.SetEnabled(true);
    clock.Advance(3'600'000);
    ASSERT_EQ(ticks.size(), 3600u);
    EXPECT_EQ(ticks.back(), 3'600'000);
}

// A timer that follows a clock of its own is aimed at an absolute time; the interval
// counts on from there.
TEST(TimerScheduler, ADueTimeAimsOneTickAndTheIntervalCountsOnFromIt) {
    struct Case {
        const char* name;
        std::function<void(Timer&, ManualClock&)> script;  // starts disabled, interval 1000
        Ticks ticks;
    };
    const Case cases[] = {
        {"aims the next tick while enabled",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(100);
             t.SetDueAt(250);
             c.Advance(2200);
         },
         {250, 1250, 2250}},
        {"set before enabling, it is where enabling aims",
         [](Timer& t, ManualClock& c) {
             t.SetDueAt(700);
             c.Advance(100);
             t.SetEnabled(true);
             c.Advance(1700);
         },
         {700, 1700}},
        {"a time gone by ticks at once, and the grid is its own",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             c.Advance(500);
             t.SetDueAt(300);
             c.Advance(900);
         },
         {500, 1300}},
        {"a new interval after it does not move it",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             t.SetDueAt(600);
             t.SetInterval(200);
             c.Advance(900);
         },
         {600, 800}},
        {"cleared before its tick, the count starts anew",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             t.SetDueAt(5000);
             c.Advance(400);
             t.SetDueAt(std::nullopt);
             c.Advance(1100);
         },
         {1400}},
        {"cleared after its tick, nothing changes",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             t.SetDueAt(250);
             c.Advance(300);
             t.SetDueAt(std::nullopt);
             c.Advance(1000);
         },
         {250, 1250}},
        {"interval 0 still never fires",
         [](Timer& t, ManualClock& c) {
             t.SetInterval(0);
             t.SetEnabled(true);
             t.SetDueAt(300);
             c.Advance(5000);
         },
         {}},
        {"disabled before its tick, enabling again aims there",
         [](Timer& t, ManualClock& c) {
             t.SetEnabled(true);
             t.SetDueAt(800);
             c.Advance(100);
             t.SetEnabled(false);
             c.Advance(100);
             t.SetEnabled(true);
             c.Advance(700);
         },
         {800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Timer t{"TimerSteps"};
        ManualClock clock;
        clock.Attach(t);
        Ticks ticks;
        t.OnTimer = [&] { ticks.push_back(clock.Now()); };
        c.script(t, clock);
        EXPECT_EQ(ticks, c.ticks);
    }
}

// Each tick aims the next at a time of its own, while its handler takes time and sets
// intervals on the way: the ticks come at those times, and a tie with another timer goes
// by the order they were attached.
TEST(TimerScheduler, DueTimesSetInsideTheTickAreKeptExactly) {
    Timer a{"TimerSteps"}, b{"TimerReset"};
    ManualClock clock;
    clock.Attach(b);
    clock.Attach(a);
    const long long aims[] = {469, 938, 1172, 1407, 2579, 2600, 2603};
    std::vector<std::string> log;
    std::size_t next = 1;
    a.OnTimer = [&] {
        log.push_back("A@" + std::to_string(clock.Now()));
        a.SetInterval(static_cast<int>(100 + next));  // a new interval as well: the time wins
        if (next < std::size(aims)) a.SetDueAt(aims[next++]);
        clock.Advance(2);  // the handler's own time
    };
    b.OnTimer = [&] { log.push_back("B@" + std::to_string(clock.Now())); };
    b.SetInterval(1407);
    b.SetEnabled(true);
    a.SetDueAt(aims[0]);
    a.SetEnabled(true);
    clock.Advance(2603);
    EXPECT_EQ(log,
              (std::vector<std::string>{"A@469", "A@938", "A@1172", "B@1407", "A@1407", "A@2579", "A@2600", "A@2603"}));
    EXPECT_EQ(clock.DueOf(a), 2603 + 107) << "the last interval counts on from the last time";
}

// The scheduler on its own, with ticks that run late as a real clock lets them.
struct LateBench {
    LateBench() {
        scheduler.Attach(a);
        scheduler.Attach(b);
        a.OnTimer = [this] { log.push_back("A@" + std::to_string(now)); };
        b.OnTimer = [this] { log.push_back("B@" + std::to_string(now)); };
        a.SetEnabled(true);  // interval 1000, due at 1000
    }
    void RunAt(TimerScheduler::Millis at) {
        now = at;
        scheduler.RunDue(now, nullptr);
    }
    // Runs every tick until `until`, each exactly on time.
    void RunOnTimeUntil(TimerScheduler::Millis until) {
        for (auto due = scheduler.NextDue(); due && *due <= until; due = scheduler.NextDue()) RunAt(*due);
    }
    TimerScheduler::Millis now = 0;
    TimerScheduler scheduler{[this] { return now; }};
    Timer a{"A"}, b{"B"};
    std::vector<std::string> log;
};

TEST(TimerScheduler, ChangesInsideALateTickCountFromItsDueTimeAndOthersFromNow) {
    struct Case {
        const char* name;
        std::function<void(Timer& self, Timer& other)> first_tick;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"nothing changed", [](Timer&, Timer&) {}, {"A@1007", "A@2000"}},
        {"a new interval", [](Timer& t, Timer&) { t.SetInterval(400); }, {"A@1007", "A@1400", "A@1800"}},
        {"disabled and enabled again",
         [](Timer& t, Timer&) {
             t.SetEnabled(false);
             t.SetEnabled(true);
         },
         {"A@1007", "A@2000"}},
        {"disabled", [](Timer& t, Timer&) { t.SetEnabled(false); }, {"A@1007"}},
        {"interval 0", [](Timer& t, Timer&) { t.SetInterval(0); }, {"A@1007"}},
        {"another timer enabled",
         [](Timer&, Timer& o) {
             o.SetInterval(600);
             o.SetEnabled(true);
         },
         {"A@1007", "B@1607", "A@2000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateBench bench;
        bench.a.OnTimer = [&bench, &c, first = true]() mutable {
            bench.log.push_back("A@" + std::to_string(bench.now));
            if (first) c.first_tick(bench.a, bench.b);
            first = false;
        };
        bench.RunAt(1007);
        bench.RunOnTimeUntil(2100);
        EXPECT_EQ(bench.log, c.log);
    }
}

// However late a tick runs it runs once, and the next one keeps to the grid of due
// times: lateness is neither carried into the next tick nor made up in a burst.
TEST(TimerScheduler, FallingFarBehindFiresOnceAndKeepsItsGrid) {
    struct Case {
        long long run_at;
        int interval_in_tick;  // 0: the tick leaves its interval alone
        long long next_due;
    };
    const Case cases[] = {
        {1000, 0, 2000},           {1999, 0, 2000},  // less than an interval behind: keeps its grid
        {2000, 0, 3000},                             // a whole interval behind: one tick, not two
        {2500, 0, 3000},                             // not 3500: the grid does not move with the lateness
        {3'600'500, 0, 3'601'000},                   // an hour suspended
        {1100, 200, 1200},                           // a tick's own new interval counts from its due time
        {2500, 400, 2600},                           // 1400, 1800, 2200 have passed: no burst, the next point
        {1400, 400, 1800},                           // a new interval's first point is no longer in the future
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run_at);
        LateBench bench;
        bench.a.OnTimer = [&] {
            bench.log.push_back("A");
            if (c.interval_in_tick) bench.a.SetInterval(c.interval_in_tick);
        };
        bench.RunAt(c.run_at);
        EXPECT_EQ(bench.log.size(), 1u);
        EXPECT_EQ(bench.scheduler.NextDue(), c.next_due);
        EXPECT_EQ(bench.scheduler.DueOf(bench.a), c.next_due);
    }
}

// A handler that opens a modal dialog lets time pass inside itself; its own ticks in
// that time are dropped, other timers tick on, and nothing is re-entered.
TEST(TimerScheduler, NestedLoopDropsTheRunningTimersTicksAndRunsTheOthers) {
    Timer a{"TimerSteps"}, b{"TimerScWahl"};
    ManualClock clock;
    int wraps = 0;
    clock.run_tick = [&](const std::function<void()>& tick) {
        ++wraps;
        tick();
    };
    clock.Attach(a);
    clock.Attach(b);
    std::vector<std::string> log;
    int depth = 0, deepest = 0;
    a.OnTimer = [&] {
        deepest = std::max(deepest, ++depth);
        log.push_back("A@" + std::to_string(clock.Now()));
        if (log.size() == 1) clock.Advance(350);  // the dialog is open until 450
        --depth;
    };
    b.OnTimer = [&] { log.push_back("B@" + std::to_string(clock.Now())); };
    a.SetInterval(100);
    b.SetInterval(150);
    a.SetEnabled(true);
    b.SetEnabled(true);
    clock.Advance(600);
    EXPECT_EQ(log, (std::vector<std::string>{"A@100", "B@150", "B@300", "B@450", "A@500", "A@600", "B@600"}));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(wraps, 7);
    EXPECT_EQ(clock.Now(), 600);
}

TEST(TimerScheduler, AHandlerThatThrowsIsNoLongerCountedAsRunning) {
    Timer t{"TimerReset"};
    ManualClock clock;
    clock.Attach(t);
    int ticks = 0;
    t.OnTimer = [&] {
        if (++ticks == 1) throw std::runtime_error("failed");
    };
    t.SetEnabled(true);
    EXPECT_THROW(clock.Advance(1000), std::runtime_error);
    clock.Advance(1000);
    EXPECT_EQ(ticks, 2);
}

}  // namespace
}  // namespace lumiroute
