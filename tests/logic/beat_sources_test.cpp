// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_sources.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumiroute {
namespace {

BeatReport Beat(double bpm, double confidence = 0.9) {
    BeatReport r;
    r.kind = BeatReport::Beat;
    r.bpm = bpm;
    r.confidence = confidence;
    return r;
}

BeatReport Level(double dbfs) {
    BeatReport r;
    r.kind = BeatReport::Level;
    r.value = dbfs;
    return r;
}

BeatReport Tempo(double bpm, double beat) {
    BeatReport r;
    r.kind = BeatReport::Tempo;
    r.bpm = bpm;
    r.beat = beat;
    return r;
}

BeatReport Status(bool ok, const char* text) {
    BeatReport r;
    r.kind = BeatReport::Status;
    r.ok = ok ? 1 : 0;
    std::strncpy(r.text, text, sizeof r.text - 1);
    return r;
}

// How far `t` is from the clock's nearest whole beat, in ms.
double OffGrid(const BeatClock& clock, double t) {
    const double b = clock.BeatAt(t);
    return std::abs(b - std::round(b)) * clock.BeatLength();
}

struct OperatorTempo {
    double bpm, at, beat;
};

class BeatSourcesTest : public ::testing::Test {
protected:
    BeatSourcesTest() {
        sources.OnOperatorTempo = [this](double bpm, double at, double beat) { told.push_back({bpm, at, beat}); };
    }
    // Steady audio beats from `t` until `until`; returns the next beat's time.
    double PlayAudio(double t, double bpm, double until) {
        for (; t < until; t += 60000.0 / bpm) {
            sources.Report(BeatSourceKind::Audio, Level(-15.0), t);
            sources.Report(BeatSourceKind::Audio, Beat(bpm), t);
        }
        return t;
    }
    BeatClock clock;
    BeatSources sources{clock};
    std::vector<OperatorTempo> told;
};

TEST_F(BeatSourcesTest, TapsSetTempoAndPhaseAndTellThePeer) {
    for (double t : {10000.0, 10600.0, 11200.0, 11800.0}) sources.Tap(t);
    EXPECT_NEAR(clock.Bpm(), 100.0, 1e-9);
    EXPECT_LT(OffGrid(clock, 11800.0), 1e-6);
    ASSERT_EQ(told.size(), 3u);  // from the second tap on
    EXPECT_NEAR(told.back().bpm, 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(told.back().at, 11800.0);
    EXPECT_DOUBLE_EQ(told.back().beat, clock.BeatAt(11800.0));
    EXPECT_EQ(sources.StatusText(), "Tippen");
}

TEST_F(BeatSourcesTest, DoubleAndHalfKeepTheLatestBeatOnTheGrid) {
    struct Case {
        double bpm, now;
        bool twice;
        double expected;
    };
    // 120 BPM from 0: beats every 500 ms.
    for (const Case& c : {Case{120, 1200, true, 240}, Case{120, 1499, true, 240}, Case{120, 1200, false, 60},
                          Case{120, 1000, false, 60}, Case{200, 700, true, 300}, Case{40, 700, false, 30}}) {
        clock.Align(c.bpm, 0.0, 0.0);
        const double latest = std::floor(clock.BeatAt(c.now));
        const double latest_time = clock.TimeOfBeat(latest);
        const double before = clock.BeatAt(c.now);
        c.twice ? sources.Double(c.now) : sources.Half(c.now);
        EXPECT_DOUBLE_EQ(clock.Bpm(), c.expected) << c.bpm << " at " << c.now;
        EXPECT_LT(OffGrid(clock, latest_time), 1e-6) << c.bpm << " at " << c.now;
        EXPECT_LE(std::abs(clock.BeatAt(c.now) - before), 0.5 + 1e-9) << c.bpm << " at " << c.now;
        EXPECT_DOUBLE_EQ(told.back().bpm, c.expected);
    }
    // Doubling at 300 changes nothing and tells nobody.
    const std::size_t calls = told.size();
    clock.Align(300.0, 0.0, 0.0);
    sources.Double(100.0);
    EXPECT_EQ(told.size(), calls);
}

TEST_F(BeatSourcesTest, TappingOnAfterDoubleKeepsTheDoubledTempo) {
    for (double t : {0.0, 1000.0, 2000.0}) sources.Tap(t);
    sources.Double(2100.0);
    sources.Tap(3000.0);
    EXPECT_NEAR(clock.Bpm(), 120.0, 1e-9);
    EXPECT_LT(OffGrid(clock, 3000.0), 1e-6);
    sources.Half(3100.0);
    sources.Tap(4000.0);
    EXPECT_NEAR(clock.Bpm(), 60.0, 1e-9);
}

TEST_F(BeatSourcesTest, ResyncMakesTheNextTapBeatOne) {
    clock.Align(120.0, 0.0, 0.0);
    sources.Resync(1000.0);
    EXPECT_TRUE(sources.ResyncPending());
    sources.Tap(1730.0);  // a lone tap, off the grid: it says where beat 1 is
    EXPECT_FALSE(sources.ResyncPending());
    EXPECT_EQ(clock.BeatInBar(1730.0), 1);
    EXPECT_LT(OffGrid(clock, 1730.0), 1e-6);
    EXPECT_DOUBLE_EQ(clock.Bpm(), 120.0);
    // Within a run, the fitted tap is beat 1.
    sources.Tap(2230.0);
    sources.Tap(2730.0);
    sources.Resync(2800.0);
    sources.Tap(3230.0);
    EXPECT_EQ(clock.BeatInBar(3230.0), 1);
    EXPECT_EQ(clock.NextBarStart(3231.0), clock.BeatAt(3230.0) + 4);
}

TEST_F(BeatSourcesTest, AudioFollowsTheMusicAndResyncTakesTheNextBeat) {
    sources.Choose(BeatSourceKind::Audio, 0.0);
    EXPECT_EQ(sources.StatusText(), "Hört zu");
    double t = PlayAudio(1000.0, 128.0, 6000.0);
    EXPECT_EQ(sources.GetState(), BeatSources::State::Locked);
    EXPECT_NEAR(clock.Bpm(), 128.0, 1e-6);
    EXPECT_LT(OffGrid(clock, t), 1e-6);
    EXPECT_DOUBLE_EQ(sources.Confidence(), 0.9);
    EXPECT_TRUE(told.empty());  // the music is no operator
    sources.Resync(t - 100.0);
    t = PlayAudio(t, 128.0, t + 1);
    const double beat_one = t - 60000.0 / 128.0;
    EXPECT_EQ(clock.BeatInBar(beat_one), 1);
    PlayAudio(t, 128.0, t + 3000.0);
    EXPECT_EQ(clock.BeatInBar(beat_one + 4 * 60000.0 / 128.0), 1);  // and it stays
}

TEST_F(BeatSourcesTest, AFailingOrSilentSourceKeepsTheClockAndTheTapWorksAtOnce) {
    sources.Choose(BeatSourceKind::Audio, 0.0);
    double t = PlayAudio(1000.0, 128.0, 8000.0);
    const double bpm = clock.Bpm();
    const double beat_time = clock.TimeOfBeat(100.0);
    sources.Report(BeatSourceKind::Audio, Status(false, "keine Quelle \"usb\""), t);
    EXPECT_EQ(sources.GetState(), BeatSources::State::Failed);
    EXPECT_EQ(sources.StatusText(), "Fehler: keine Quelle \"usb\"");
    EXPECT_EQ(clock.Bpm(), bpm);
    EXPECT_EQ(clock.TimeOfBeat(100.0), beat_time);
    sources.Elapse(t + 10000.0);
    EXPECT_EQ(sources.GetState(), BeatSources::State::Failed);  // a failure is not a break
    // The operator taps meanwhile.
    for (double tap : {t + 10000.0, t + 10500.0, t + 11000.0}) sources.Tap(tap);
    EXPECT_NEAR(clock.Bpm(), 120.0, 1e-9);
    // The device comes back and the music takes over again.
    sources.Report(BeatSourceKind::Audio, Status(true, ""), t + 12000.0);
    PlayAudio(t + 12000.0, 128.0, t + 16000.0);
    EXPECT_EQ(sources.GetState(), BeatSources::State::Locked);
    EXPECT_NEAR(clock.Bpm(), 128.0, 1e-6);
    // A break: the tempo holds and the dialog says so.
    sources.Elapse(t + 19000.0);
    EXPECT_EQ(sources.StatusText(), "Pause – hält 128,0 BPM");
    for (double now = t + 19000.0; now < t + 21000.0; now += 100.0)
        sources.Report(BeatSourceKind::Audio, Level(-90.0), now);
    EXPECT_EQ(sources.StatusText(), "Kein Ton");
    EXPECT_NEAR(clock.Bpm(), 128.0, 1e-6);
}

TEST_F(BeatSourcesTest, LinkTempoIsFollowedInWholeBarsAndAResyncSticks) {
    clock.Align(120.0, 0.0, 0.0);
    sources.Choose(BeatSourceKind::Link, 0.0);
    EXPECT_EQ(sources.StatusText(), "Link: wartet");
    // The session is at beat 1001.25 at 10 s; our clock at 20.
    sources.Report(BeatSourceKind::Link, Tempo(125.0, 1001.25), 10000.0);
    EXPECT_EQ(sources.GetState(), BeatSources::State::Following);
    EXPECT_DOUBLE_EQ(clock.Bpm(), 125.0);
    const double offset = clock.BeatAt(10000.0) - 1001.25;
    EXPECT_DOUBLE_EQ(std::remainder(offset, 4.0), 0.0);  // the session's bars stay bars
    EXPECT_LE(std::abs(clock.BeatAt(10000.0) - 20.0), 2.0);
    sources.Report(BeatSourceKind::Link, Status(true, "Link: 2 Teilnehmer"), 10010.0);
    EXPECT_EQ(sources.StatusText(), "Link: 2 Teilnehmer");

    sources.Resync(10100.0);
    const double session_beat = 1001.25 + (10200.0 - 10000.0) * 125.0 / 60000.0;
    sources.Report(BeatSourceKind::Link, Tempo(125.0, session_beat), 10200.0);
    const double next_beat_time = clock.TimeOfBeat(clock.NextBeat(10200.0));
    EXPECT_EQ(clock.BeatInBar(next_beat_time), 1);
    // The session's next reports keep that beat 1.
    sources.Report(BeatSourceKind::Link, Tempo(125.0, session_beat + 10.0), 10200.0 + 10.0 * 480.0);
    EXPECT_EQ(clock.BeatInBar(next_beat_time), 1);

    // A tap while Link follows: the peer is told in the session's numbering.
    const double offset_now = clock.BeatAt(10200.0) - session_beat;
    sources.Tap(20000.0);
    sources.Tap(20500.0);
    ASSERT_FALSE(told.empty());
    EXPECT_DOUBLE_EQ(told.back().bpm, 120.0);
    EXPECT_NEAR(told.back().beat, clock.BeatAt(20500.0) - offset_now, 1e-6);
    // The session answers with its new tempo, which takes over.
    sources.Report(BeatSourceKind::Link, Tempo(120.0, told.back().beat + 0.5), 20750.0);
    EXPECT_DOUBLE_EQ(clock.Bpm(), 120.0);
}

TEST_F(BeatSourcesTest, ReportsOfASourceNotChosenAreIgnored) {
    clock.Align(120.0, 0.0, 0.0);
    PlayAudio(1000.0, 140.0, 8000.0);  // the tap is chosen
    sources.Report(BeatSourceKind::Link, Tempo(90.0, 3.0), 9000.0);
    sources.Report(BeatSourceKind::Tap, Tempo(90.0, 3.0), 9000.0);
    EXPECT_EQ(clock.Bpm(), 120.0);
    EXPECT_EQ(clock.TimeOfBeat(1.0), 500.0);
    sources.Choose(BeatSourceKind::Link, 9000.0);
    PlayAudio(9000.0, 140.0, 14000.0);  // a stopped audio device's last reports
    sources.Report(BeatSourceKind::Audio, Status(false, "weg"), 14000.0);
    EXPECT_EQ(clock.Bpm(), 120.0);
    EXPECT_EQ(sources.GetState(), BeatSources::State::Waiting);
}

TEST_F(BeatSourcesTest, ListenersHearOfChangesOnly) {
    int heard = 0;
    const int key = sources.Listen([&] { ++heard; });
    sources.Choose(BeatSourceKind::Audio, 0.0);
    EXPECT_EQ(heard, 1);
    sources.Report(BeatSourceKind::Audio, Level(-20.0), 100.0);
    sources.Elapse(200.0);
    EXPECT_EQ(heard, 1);  // still "Hört zu", no confidence yet
    sources.Report(BeatSourceKind::Audio, Beat(120.0, 0.05), 300.0);
    EXPECT_EQ(heard, 2);  // "Unsicher", and a confidence
    sources.Report(BeatSourceKind::Audio, Beat(120.0, 0.05), 800.0);
    EXPECT_EQ(heard, 2);
    sources.Resync(900.0);
    EXPECT_EQ(heard, 3);
    sources.Unlisten(key);
    sources.Choose(BeatSourceKind::Tap, 1000.0);
    EXPECT_EQ(heard, 3);
}

TEST(BeatSourceNamesTest, NamesGoBothWays) {
    for (BeatSourceKind kind : {BeatSourceKind::Tap, BeatSourceKind::Audio, BeatSourceKind::Link, BeatSourceKind::Midi})
        EXPECT_EQ(BeatSourceFromName(BeatSourceName(kind)), kind);
    EXPECT_EQ(BeatSourceName(BeatSourceKind::Midi), "midi");
    EXPECT_FALSE(BeatSourceFromName("Tap"));
    EXPECT_FALSE(BeatSourceFromName(""));
    EXPECT_EQ(BpmText(127.96), "128,0");
    EXPECT_EQ(BpmText(70.25), "70,2");
}

}  // namespace
}  // namespace lumiroute
