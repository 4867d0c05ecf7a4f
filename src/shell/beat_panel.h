// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The operator's side of the beat clock, as the "Takt..." dialog and the remotes show
// it: the source chosen, the tempo, a lamp for the beat of the bar, the confidence while
// a source listens, the source's status word, and whether scenes play in beats. Every
// action runs inside Program::Input, as a click does; the dialog and the remotes only
// call it and draw State().
//
// The lamp moves only when ShowBeat is called: whoever shows it aims one timer at
// NextBeatTime and calls ShowBeat there, and nobody runs that timer while nobody looks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/beat_device.h"
#include "beat/beat_settings.h"
#include "beat/beat_sources.h"
#include "controls/controls.h"

namespace lumiroute {

using BeatSource = BeatSourceKind;
// The source's word on the remotes ("tap", "audio", "link", "midi") and its caption in
// the dialog ("Tippen", "Musik", "Link", "MIDI").
inline std::string_view BeatSourceWord(BeatSource source) { return BeatSourceName(source); }
std::string_view BeatSourceCaption(BeatSource source);
inline std::optional<BeatSource> BeatSourceOfWord(std::string_view word) { return BeatSourceFromName(word); }
inline constexpr BeatSource kBeatSources[] = {BeatSource::Tap, BeatSource::Audio, BeatSource::Link, BeatSource::Midi};

// "128,0 BPM": one decimal, with the comma the window writes.
inline std::string TempoText(double bpm) { return BpmText(bpm) + " BPM"; }

struct BeatPanelState {
    BeatSource source = BeatSource::Tap;
    double bpm = BeatClock::kDefaultBpm;  // rounded to the tenth the dialog shows
    std::string tempo = "120,0 BPM";
    int beat_in_bar = 1;      // 1..kQuantum, as last shown
    bool listening = false;   // a source that hears or follows: the confidence means something
    double confidence = 0.0;  // 0..1, in hundredths
    std::string status;       // the source's word, or why its device failed
    bool in_beats = false;    // "Im Takt abspielen"
    bool enabled = true;      // false while the window takes no input (a reset runs)
    bool operator==(const BeatPanelState&) const = default;
};

class BeatPanel {
public:
    using Millis = BeatClock::Millis;
    // The key that taps in the main window and in the dialog; no control of the window
    // takes it.
    static constexpr char kTapKey = 'T';

    // `window` is the main window's form: while it is disabled nothing here is taken.
    BeatPanel(BeatClock& clock, BeatSources& sources, Control& window);
    ~BeatPanel();
    BeatPanel(const BeatPanel&) = delete;
    BeatPanel& operator=(const BeatPanel&) = delete;

    // The program's clock, in milliseconds on the timer scheduler's scale.
    std::function<Millis()> Now = [] { return 0.0; };

    // ---- the operator's actions, inside Program::Input; false when not taken ----
    bool Tap();
    // A tempo in kMinBpm..kMaxBpm; anything else is not taken.
    bool SetBpm(double bpm);
    bool Double();
    bool Half();
    bool Resync();
    bool Choose(BeatSource source);
    bool SetInBeats(bool on);

    // ---- the devices, inside Program::Input ----
    // A report of `from`'s device, its time already on the program's clock; one from a
    // device no longer chosen counts for nothing.
    void Report(BeatSource from, const BeatReport& report, Millis t);
    // Time passing without a report, so that a break or a silence shows.
    void Elapse();
    // A device could not start or has gone: its word stands until it works again.
    void DeviceFailed(BeatSource source, const std::string& why);

    // ---- the lamp ----
    void ShowBeat(Millis now);
    // When the lamp changes next after `now`: the next whole beat.
    Millis NextBeatTime(Millis now) const;

    const BeatPanelState& State() const { return state_; }
    // Told after each change of State(); a listener only reads.
    int Listen(std::function<void()> listener);
    void Unlisten(int key);

    // Hooks for the platform and the program, each optional.
    // The source chosen (at the desk or by a remote): start or stop its device.
    std::function<void(BeatSource)> OnSourceChosen;
    // "Im Takt abspielen" switched: tell playback.
    std::function<void(bool)> OnInBeats;
    // The operator set a tempo: a session's peer passes it on.
    std::function<void(double bpm, Millis t, double beat)> OnOperatorTempo;

private:
    bool Takes() const { return window_.EffectivelyEnabled(); }
    // State() anew from the clock and the sources; the listeners told when it differs.
    void Refresh();

    BeatClock& clock_;
    BeatSources& sources_;
    Control& window_;
    int window_watch_ = 0;
    std::string failure_;  // the device's failure, shown in place of the status word
    BeatPanelState state_;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int next_key_ = 0;
    int sources_key_ = 0;
};

}  // namespace lumiroute
