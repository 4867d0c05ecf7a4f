// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The beat clock's sources, one chosen at a time, and the operator's own hand on the
// tempo. The devices (sound server with its analysis, a Link session, a MIDI clock) run
// at the top on threads of their own; their reports reach this on the window's thread
// with their time converted to the program's milliseconds, and the rules here set the
// clock:
//
// - Tap, SetBpm, Double, Half work whichever source is chosen: the operator is never
//   locked out of the tempo. With a device chosen the device's next word takes over
//   again (a Link peer's tempo is the session's, and OnOperatorTempo has just changed
//   that; audio follows the music again at its next confident beat). So a tap helps at
//   once while a source is failing, unsure or coasting.
// - Resync: with the tap chosen the next tap becomes beat 1, with another source the
//   next beat it reports.
// - A source that fails, falls silent or goes unsure leaves the clock's tempo and phase
//   as they were: playback never stops for it. The state and StatusText say why.
// - Reports from a source that is not the chosen one are ignored (a device that is
//   being stopped may still have reports queued).
// - Beat and Level reports go through the audio rules (audio_tempo.h). Tempo reports
//   (Link, MIDI clock) align the clock: `beat` is the session's beat number at that time
//   with a bar every BeatClock::kQuantum beats; the clock keeps the session's numbering,
//   moved by whole bars' worth of beats after a resync. Status reports set the status.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "beat/audio_tempo.h"
#include "beat/beat_clock.h"
#include "beat/beat_device.h"
#include "beat/tap_tempo.h"

namespace lumiroute {

enum class BeatSourceKind { Tap, Audio, Link, Midi };

// "tap", "audio", "link", "midi": the words of the settings file and the remotes.
std::string_view BeatSourceName(BeatSourceKind kind);
std::optional<BeatSourceKind> BeatSourceFromName(std::string_view name);

// "128,0": a tempo as the dialog shows it (one decimal, a German comma).
std::string BpmText(double bpm);

class BeatSources {
public:
    using Millis = BeatClock::Millis;

    enum class State {
        Tapping,    // the tap is chosen
        Listening,  // audio: nothing confident heard yet       "Hört zu"
        Unsure,     // audio: beats below the confidence         "Unsicher"
        Locked,     // audio follows the beats                   "Im Takt"
        Coasting,   // audio: a break, the last tempo holds      "Pause – hält 128,0 BPM"
        Silent,     // audio: the input is silent                "Kein Ton"
        Waiting,    // Link / MIDI: no word from the session yet "Link: wartet" / "MIDI: wartet"
        Following,  // Link / MIDI: the session's tempo          the device's own words, or "Link" / "MIDI"
        Failed,     // the chosen device failed                  "Fehler: …"
    };

    explicit BeatSources(BeatClock& clock);
    BeatSources(const BeatSources&) = delete;
    BeatSources& operator=(const BeatSources&) = delete;

    // Another source from `now` on; the clock keeps its tempo and phase until the new
    // source says otherwise. Choosing the one already chosen starts its rules afresh.
    void Choose(BeatSourceKind kind, Millis now);
    BeatSourceKind Chosen() const { return chosen_; }

    // The operator's hand, whichever source is chosen.
    void Tap(Millis now);
    void SetBpm(double bpm, Millis now);
    // Twice or half the tempo; the latest beat stays on the grid, so the new grid shares
    // every beat (or every other beat) with the old one. The beat number moves by at
    // most half a beat.
    void Double(Millis now);
    void Half(Millis now);
    // The next tap (tap chosen) or the next beat the source reports becomes beat 1.
    void Resync(Millis now);
    bool ResyncPending() const { return resync_pending_; }

    // One report from the device of source `from`, its time `at` on the program's clock.
    void Report(BeatSourceKind from, const BeatReport& report, Millis at);
    // Time passing without a report (a timer of the window's), for breaks and silence.
    void Elapse(Millis now);

    // The operator's range for folding the analysis' tempo, and the rest of the audio
    // rules (confidence threshold, the offset hook).
    void SetAudioOptions(const AudioTempoOptions& options);
    const AudioTempoOptions& AudioOptions() const { return audio_.Options(); }

    State GetState() const { return state_; }
    // The German words for the dialog: see State.
    std::string StatusText() const;
    // 0..1 while listening (audio chosen), else 0.
    double Confidence() const;
    // The device's reason, after it failed.
    const std::string& Problem() const { return problem_; }

    // Called when the operator sets a tempo (a tap fit, SetBpm, Double, Half): the clock's
    // tempo from `at` on and the beat that falls at `at` (in the session's numbering when
    // Link or MIDI is chosen), so that a Link peer changes the session.
    std::function<void(double bpm, Millis at, double beat)> OnOperatorTempo;

    // Called after the state, status text, confidence or chosen source changed. A
    // listener only reads.
    int Listen(std::function<void()> listener);
    void Unlisten(int key);

private:
    void Tell();
    void Scale(double factor, Millis now);
    void MakeBarStartAt(Millis at);
    void OperatorTempo(Millis at);
    void AlignToEstimate(const AudioTempo::Estimate& estimate);
    void FollowAudioState();
    void ApplyTempoReport(const BeatReport& report, Millis at);

    BeatClock& clock_;
    BeatSourceKind chosen_ = BeatSourceKind::Tap;
    State state_ = State::Tapping;
    TapTempo tap_;
    AudioTempo audio_;
    bool resync_pending_ = false;
    bool session_known_ = false;   // a Tempo report came since the source was chosen
    double session_offset_ = 0.0;  // clock beat = session beat + this (whole beats)
    std::string device_words_;     // a working device's own status words
    std::string problem_;
    // What listeners were last told about, so that they hear of changes only.
    std::string told_text_;
    double told_confidence_ = 0.0;
    BeatSourceKind told_kind_ = BeatSourceKind::Tap;
    bool told_resync_ = false;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int next_key_ = 0;
};

}  // namespace lumiroute
