// SPDX-License-Identifier: GPL-3.0-or-later
#include "beat/beat_settings.h"

#include <string>

#include <gtest/gtest.h>

namespace lumiroute {
namespace {

BeatSettings Read(const std::string& text) {
    Settings settings = Settings::FromText(text, "lumiroute.conf");
    return ReadBeatSettings(settings);
}

TEST(BeatSettingsTest, NoLinesAreTheDefaults) {
    const BeatSettings s = Read("");
    EXPECT_EQ(s.source, BeatSourceKind::Tap);
    EXPECT_EQ(s.audio_input, "");
    EXPECT_EQ(s.min_bpm, 70.0);
    EXPECT_EQ(s.max_bpm, 180.0);
    EXPECT_FALSE(s.link);
    EXPECT_EQ(s.problem, "");
}

TEST(BeatSettingsTest, GoodLinesAreReadAndTheLastCounts) {
    const BeatSettings s = Read(
        "beat_source = link\nbeat_source = audio\naudio_input = alsa_input.usb-Mixer.analog-stereo\n"
        "bpm_range = 85.5 - 171\nlink = on\n");
    EXPECT_EQ(s.source, BeatSourceKind::Audio);
    EXPECT_EQ(s.audio_input, "alsa_input.usb-Mixer.analog-stereo");
    EXPECT_EQ(s.min_bpm, 85.5);
    EXPECT_EQ(s.max_bpm, 171.0);
    EXPECT_TRUE(s.link);
    EXPECT_EQ(s.problem, "");
}

TEST(BeatSettingsTest, ABadValueNamesFileAndLineAndGivesTheDefault) {
    struct Case {
        const char* text;
        const char* problem_start;
    };
    for (const Case& c : {
             Case{"beat_source = aubio",
                  "lumiroute.conf:1: beat_source = \"aubio\": expected tap, audio, link or midi"},
             Case{"beat_source = audio\nbeat_source = ", "lumiroute.conf:2: beat_source"},
             Case{"bpm_range = 90-180\nbpm_range = 100-150", "lumiroute.conf:2: bpm_range = \"100-150\": the upper"},
             Case{"bpm_range = 20-180", "lumiroute.conf:1: bpm_range = \"20-180\": the range"},
             Case{"bpm_range = 150-301", "lumiroute.conf:1: bpm_range = \"150-301\": the range"},
             Case{"bpm_range = 180-70", "lumiroute.conf:1: bpm_range = \"180-70\": the range"},
             Case{"bpm_range = 120", "lumiroute.conf:1: bpm_range = \"120\": expected LO-HI"},
             Case{"bpm_range = 70-180x", "lumiroute.conf:1: bpm_range = \"70-180x\": expected LO-HI"},
             Case{"bpm_range = nan-inf", "lumiroute.conf:1: bpm_range = \"nan-inf\": expected LO-HI"},
             Case{"link = yes", "lumiroute.conf:1: link = \"yes\": expected on or off"},
             Case{"link = on\nlink = ON", "lumiroute.conf:2: link"},
             Case{"audio_input =", "lumiroute.conf:1: audio_input"},
         }) {
        const BeatSettings s = Read(c.text);
        EXPECT_EQ(s.problem.rfind(c.problem_start, 0), 0u) << c.text << "\n" << s.problem;
        EXPECT_EQ(s.problem.find('\n'), std::string::npos) << c.text;
        EXPECT_EQ(s.source, BeatSourceKind::Tap) << c.text;
        EXPECT_EQ(s.min_bpm, 70.0) << c.text;
        EXPECT_EQ(s.max_bpm, 180.0) << c.text;
        EXPECT_FALSE(s.link) << c.text;
        EXPECT_EQ(s.audio_input, "") << c.text;
    }
    // One bad line spoils only its own key.
    const BeatSettings s = Read("beat_source = midi\nbpm_range = 1-2\n");
    EXPECT_EQ(s.source, BeatSourceKind::Midi);
    EXPECT_NE(s.problem.find("lumiroute.conf:2:"), std::string::npos);
}

TEST(BeatSettingsTest, AnUnusableFileGivesItsProblemAndTheDefaults) {
    const BeatSettings s = Read("beat_source = audio\nthis is no setting\n");
    EXPECT_EQ(s.source, BeatSourceKind::Tap);
    EXPECT_NE(s.problem.find("lumiroute.conf"), std::string::npos);
}

}  // namespace
}  // namespace lumiroute
