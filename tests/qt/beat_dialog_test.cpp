// SPDX-License-Identifier: GPL-3.0-or-later
// The "Takt..." dialog and the beat devices behind it: the DMX menu's last entry opens
// it without blocking the window, its buttons and the tap key reach the beat clock, the
// lamp's timer runs only while somebody looks, a device starts only when chosen, its
// reports cross from its own thread, and its failure is one line and a word.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "session_fixture.h"
#include "ui/beat_dialog.h"

namespace lumiroute::ui {
namespace {

// Stands for a device's module: records what it is told, and reports what the test says
// through the sink it was given, from a thread of its own as a device does.
struct FakeDevices {
    struct Device : BeatDevice {
        explicit Device(FakeDevices& owner) : owner(owner) {}
        ~Device() override { ++owner.stopped; }
        void SetTempo(double bpm, std::int64_t, double) override { owner.tempos.push_back(bpm); }
        FakeDevices& owner;
    };
    BeatDeviceLoaders Loaders() {
        auto start = [this](std::string fail) {
            return [this, fail](const BeatSettings&, BeatReportSink s, void* c, std::string& problem) {
                ++started;
                sink = s;
                context = c;
                if (!fail.empty()) {
                    problem = fail;
                    return std::unique_ptr<BeatDevice>();
                }
                return std::unique_ptr<BeatDevice>(std::make_unique<Device>(*this));
            };
        };
        return {.audio = start(audio_fails), .link = start("")};
    }
    void ReportFromAnotherThread(const BeatReport& report) {
        std::thread([this, report] { sink(context, report); }).join();
    }
    std::string audio_fails;
    int started = 0;
    int stopped = 0;
    std::vector<double> tempos;
    BeatReportSink sink = nullptr;
    void* context = nullptr;
};

// Our own lines on standard error (the offscreen platform writes its own).
int OwnLines(const std::string& err) {
    int n = 0;
    for (std::size_t at = err.find("lumiroute:"); at != std::string::npos; at = err.find("lumiroute:", at + 1)) ++n;
    return n;
}

class BeatDialogTest : public SessionTest {
protected:
    void StartWith(BeatSettings settings, bool active = false) {
        session->SetBeatLoaders(devices.Loaders());
        session->SetBeatSettings(std::move(settings));
        if (active) {
            StartActive();
        } else {
            Start();
        }
    }
    BeatDialog* Open() {
        View().ActionFor("Takt1")->trigger();
        QApplication::processEvents();
        auto* dialog = View().findChild<BeatDialog*>("BeatDialog");
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    template <class W>
    W* In(QWidget* d, const char* name) {
        W* w = d->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    BeatPanel& Panel() { return session->Logic().Beats; }

    FakeDevices devices;
};

TEST_F(BeatDialogTest, OpensBesideTheWindowAndItsControlsReachTheClock) {
    StartWith({});
    BeatDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window still takes input";
    EXPECT_EQ(In<QLabel>(d, "BeatTempo")->text(), "120,0 BPM");

    In<QPushButton>(d, "BeatDouble")->click();
    EXPECT_EQ(In<QLabel>(d, "BeatTempo")->text(), "240,0 BPM");
    In<QPushButton>(d, "BeatHalf")->click();
    In<QPushButton>(d, "BeatHalf")->click();
    EXPECT_EQ(In<QLabel>(d, "BeatTempo")->text(), "60,0 BPM");
    EXPECT_EQ(session->Logic().Beat.Bpm(), 60.0);

    In<QCheckBox>(d, "BeatInBeats")->click();
    EXPECT_TRUE(Panel().State().in_beats);
    // A remote's change shows in the open dialog.
    ASSERT_TRUE(session->Remote().Run({"beat", {0}}).Ok());
    EXPECT_FALSE(In<QCheckBox>(d, "BeatInBeats")->isChecked());

    // No confidence while tapping; the music shows it.
    EXPECT_FALSE(In<QLabel>(d, "BeatConfidence")->isVisible());
    In<QRadioButton>(d, "BeatSource_audio")->click();
    EXPECT_TRUE(In<QLabel>(d, "BeatConfidence")->isVisible());
}

// T taps in the main window and in the dialog; taps that come 400 ms apart are 150 BPM.
TEST_F(BeatDialogTest, TheTapKeyTapsInTheWindowAndInTheDialog) {
    StartWith({}, true);
    auto tap_in = [&](QWidget* w) {
        QTest::keyClick(w, Qt::Key_T);
        QApplication::processEvents();
    };
    const double before = Panel().State().bpm;
    for (int k = 0; k < 3; ++k) {
        tap_in(&View());
        QTest::qWait(400);
    }
    EXPECT_NE(Panel().State().bpm, before) << "the window's key tapped";
    EXPECT_NEAR(Panel().State().bpm, 150.0, 15.0);

    BeatDialog* d = Open();
    ASSERT_NE(d, nullptr);
    QApplication::setActiveWindow(d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d, 2000));
    ASSERT_TRUE(session->Remote().Run({"bpm", {100}}).Ok());
    QTest::qWait(2100);  // a pause: the next taps fit anew
    for (int k = 0; k < 3; ++k) {
        tap_in(d);
        QTest::qWait(300);
    }
    EXPECT_NEAR(Panel().State().bpm, 200.0, 20.0) << "the dialog's key tapped";
}

// No lamp timer while nobody looks; while the dialog is shown its lamp follows the beat.
TEST_F(BeatDialogTest, TheLampRunsOnlyWhileTheDialogIsShown) {
    StartWith({});
    EXPECT_FALSE(session->BeatLamp().Running());
    ASSERT_TRUE(session->Remote().Run({"bpm", {300}}).Ok());
    EXPECT_FALSE(session->BeatLamp().Running()) << "a command wakes no lamp that nobody sees";
    BeatDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(session->BeatLamp().Running());
    std::vector<int> lit;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int k = 1; k <= 4; ++k)
                if (In<QLabel>(d, ("BeatLamp" + std::to_string(k)).c_str())->property("lit").toBool() &&
                    (lit.empty() || lit.back() != k))
                    lit.push_back(k);
            return lit.size() >= 5;
        },
        3000));
    for (std::size_t k = 1; k < lit.size(); ++k) EXPECT_EQ(lit[k], lit[k - 1] % 4 + 1) << "one beat after another";
    d->hide();
    QApplication::processEvents();
    EXPECT_FALSE(session->BeatLamp().Running());
}

// The music's device starts only when chosen and stops when another source is; its
// reports come from its thread into the dialog; a failure is one stderr line however
// often it repeats, and the clock keeps its tempo.
TEST_F(BeatDialogTest, ADeviceStartsWhenChosenReportsAcrossThreadsAndFailsOnce) {
    StartWith({});
    EXPECT_EQ(devices.started, 0) << "nothing loads for the tap";
    ASSERT_TRUE(session->Remote().Run({"bpm", {128}}).Ok());
    BeatDialog* d = Open();
    ASSERT_NE(d, nullptr);
    In<QRadioButton>(d, "BeatSource_audio")->click();
    ASSERT_EQ(devices.started, 1);
    EXPECT_TRUE(session->Devices()->Running(BeatSource::Audio));

    ::testing::internal::CaptureStderr();
    BeatReport failed;
    failed.kind = BeatReport::Status;
    failed.ok = 0;
    std::snprintf(failed.text, sizeof failed.text, "%s", "the input went away");
    failed.steady_ns = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
    devices.ReportFromAnotherThread(failed);
    devices.ReportFromAnotherThread(failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->Devices()->QueuedReports() == 0; }, 2000));
    QApplication::processEvents();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(OwnLines(err), 1) << err;
    EXPECT_NE(err.find("the input went away"), std::string::npos) << err;
    EXPECT_NE(In<QLabel>(d, "BeatStatus")->text().indexOf("Fehler"), -1)
        << In<QLabel>(d, "BeatStatus")->text().toStdString();
    EXPECT_EQ(session->Logic().Beat.Bpm(), 128.0) << "the clock keeps its tempo";

    In<QRadioButton>(d, "BeatSource_tap")->click();
    EXPECT_EQ(devices.stopped, 1);
    EXPECT_FALSE(session->Devices()->Running(BeatSource::Audio));
}

TEST_F(BeatDialogTest, AModuleThatCannotStartIsOneLineAndAWord) {
    devices.audio_fails = "no sound server";
    ::testing::internal::CaptureStderr();
    BeatSettings settings;
    settings.source = BeatSource::Audio;
    StartWith(settings);
    BeatDialog* d = Open();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return In<QLabel>(d, "BeatStatus")->text().contains("no sound server"); }, 2000));
    In<QRadioButton>(d, "BeatSource_tap")->click();
    In<QRadioButton>(d, "BeatSource_audio")->click();
    QApplication::processEvents();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(devices.started, 2);
    EXPECT_EQ(OwnLines(err), 1) << err;
    EXPECT_TRUE(In<QRadioButton>(d, "BeatSource_audio")->isChecked());
}

// With link = on the session's peer starts at once and hears the operator's tempo.
TEST_F(BeatDialogTest, WithLinkOnTheOperatorsTempoGoesToTheSession) {
    BeatSettings settings;
    settings.link = true;
    StartWith(settings);
    EXPECT_EQ(devices.started, 1);
    EXPECT_TRUE(session->Devices()->Running(BeatSource::Link));
    ASSERT_TRUE(session->Remote().Run({"bpm", {132.5F}}).Ok());
    ASSERT_FALSE(devices.tempos.empty());
    EXPECT_DOUBLE_EQ(devices.tempos.back(), 132.5);
}

}  // namespace
}  // namespace lumiroute::ui
