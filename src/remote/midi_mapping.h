// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pad controller as one more remote: each Note or CC of its mapping drives one path of
// the remote's vocabulary through RemoteCore, so every rule of the window holds for it as
// for OSC (a disabled control is refused, nothing runs while a box is open at the desk),
// and its pads are lit from the state feed.
//
// midi.conf, one line per element, readable and writable by hand ('#' starts a comment):
//   profile = apc-mini      a shipped profile (midi_profiles.h) as the starting point
//   note 1 56 = colour/3    channel 1..16, note 0..127: a press; lit while the lamp is on
//   cc 1 48 = speed         a CC across the path's range (0..127 over min..max)
//   cc 1 49 50 = pantilt    two CCs: the first drives pan, the second tilt
//   cc 1 7 39 = speed       onto one level: a 14-bit pair, MSB then LSB
//   note 1 56 = none        takes an element out of the profile
// A line of the file overrides the profile's line for the same element.
//
// How a transport (the RtMidi thread at the top) uses it, on the window's thread:
// - ParseMidiConf the file (MidiConfPath), ResolveMidiMapping it against its profile,
//   make one MidiSession per controller over the RemoteCore and call Connect when the
//   controller's output opens (and again when it comes back).
// - Hand every batch of messages read to Receive; run Flush when NextDue comes (a timer
//   aimed at it, none while nothing is pending) and send what it returns to the
//   controller's output.
// - After a learn or a removal, write WriteMidiConf's text with WriteFileAtomically.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/coalescer.h"
#include "remote/command.h"
#include "remote/remote_core.h"

namespace lumiroute::remote {

// One message as it goes over the wire: status byte first (a running status is already
// expanded by the MIDI system), or a whole SysEx.
struct MidiMessage {
    std::vector<std::uint8_t> bytes;
    bool operator==(const MidiMessage&) const = default;
};
MidiMessage NoteOn(int channel, int note, int velocity);  // channel 1..16
MidiMessage ControlChange(int channel, int number, int value);

// How a lit element shows its lamp: the message that lights it (of the element's own
// kind: a Note On for a note, a CC for a CC) goes on `channel` (0: the element's own)
// with `on` while the lamp is on, and on `off_channel` (0: `channel`) with `off` while it
// is off. A controller with colours takes a colour as the value; the APC mini mk2 takes
// its brightness from the channel, so a mapped pad can glow dimly in its colour.
struct MidiLed {
    int channel = 0;
    int on = 127;
    int off = 0;
    int off_channel = 0;
    bool operator==(const MidiLed&) const = default;
};

struct MidiBinding {
    enum class Kind { Note, Cc, CcPair };  // CcPair: pan/tilt or a 14-bit MSB/LSB pair
    Kind kind = Kind::Note;
    int channel = 1;             // 1..16
    int number = 0;              // 0..127
    int second = -1;             // CcPair: the second CC
    std::string path;            // a vocabulary path, or "none" (taken out of the profile)
    std::optional<MidiLed> led;  // nothing: the mapping's default
    // "note 1 56", "cc 1 49 50": the element, as the file and the dialog's table name it.
    std::string Element() const;
    bool operator==(const MidiBinding&) const = default;
};

struct MidiMapping {
    std::string profile;                // empty: none
    std::vector<MidiBinding> bindings;  // in the file's order
    MidiLed default_led;                // for lit elements without a led of their own
    // Sent at connect before the LEDs (the Launchpad's Programmer mode) and nothing else.
    std::vector<MidiMessage> hello;
    bool operator==(const MidiMapping&) const = default;
};

// $XDG_CONFIG_HOME/lumiroute/midi.conf, else $HOME/.config/lumiroute/midi.conf; empty
// when neither gives an absolute path.
std::filesystem::path MidiConfPath();

// A line that cannot be read costs one line on err naming `file_name` and the line; the
// rest counts. A profile the program does not ship is such a line too.
MidiMapping ParseMidiConf(std::string_view text, const std::string& file_name, std::ostream& err);

// The file's text after the mapping changed: comments, blank lines and the lines still
// mapped stay where they are (a changed path is rewritten in its line, its comment
// kept), removed elements' lines go, new ones are appended in the mapping's order.
std::string WriteMidiConf(const MidiMapping& mapping, std::string_view old_text);

// The mapping a session drives: the profile's bindings with the file's on top (same
// element: the file's line wins; "none" removes it), the profile's LEDs and hello.
MidiMapping ResolveMidiMapping(const MidiMapping& file);

// The vocabulary path a click on the window's control `control_name` learns: "VFarbe3"
// -> "colour/3", "VeloBar1" -> "speed", the pad -> "pantilt", "ComboBoxShow" -> "scene";
// nothing for a control no path drives.
std::optional<std::string> LearnPathOf(const std::string& control_name);

// One controller.
class MidiSession {
public:
    using Millis = Coalescer::Millis;

    // `file`: the mapping as the file holds it (ParseMidiConf); the session drives it
    // resolved against its profile.
    MidiSession(RemoteCore& core, MidiMapping file);
    ~MidiSession();
    MidiSession(const MidiSession&) = delete;
    MidiSession& operator=(const MidiSession&) = delete;

    // What a batch did, for the dialog's words and the tests.
    struct Receipt {
        int run = 0;       // commands that ran (Done or Ignored)
        int refused = 0;   // refused or failed: `reason` holds the last one's words
        int unmapped = 0;  // notes/CCs the mapping does not know (and clock, SysEx ...)
        int learned = 0;   // bindings made by the learn
        std::string reason;
    };
    // A batch of messages as read. Cheap for a flood: moves of one level within a batch
    // run once, with the latest value; presses each run. Note On with velocity 0 is a
    // Note Off. A CC onto a button presses at 64 and up, releases below.
    Receipt Receive(std::span<const MidiMessage> batch, Millis now);
    Receipt Receive(const MidiMessage& message, Millis now);

    // The controller's output opened: `hello` and every lit element's LED are due.
    void Connect(Millis now);
    // A new mapping as the file holds it (the file read again, a page changed): every
    // LED is due again, and the LEDs of elements no longer lit go dark.
    void SetMapping(MidiMapping file, Millis now);
    // As the file holds it (what WriteMidiConf writes), and as it is driven (the table).
    const MidiMapping& Mapping() const { return file_; }
    const MidiMapping& Resolved() const { return resolved_; }

    // When LED messages are due (coalesced as the OSC feedback is); nothing when none.
    std::optional<Millis> NextDue(Millis now) const;
    // The LED messages due at `now`, only the latest state of each element.
    std::vector<MidiMessage> Flush(Millis now);

    // The learn: armed with a path (LearnPathOf a clicked control), the next Note On or
    // CC becomes its binding instead of running (a second CC completes a pantilt pair;
    // CC n+32 right after CC n < 32 makes a level's binding a 14-bit pair). Any binding
    // of that element before is replaced.
    void Arm(const std::string& path);
    void Disarm();
    const std::optional<std::string>& Armed() const { return armed_; }
    // Takes out the binding at `index` of Resolved().bindings (the table's row): its
    // line goes, or for a profile's element a "none" line comes.
    void Remove(std::size_t index, Millis now);
    // Told after each change of the mapping by the learn or Remove (to write the file).
    std::function<void()> OnMappingChanged;

private:
    struct Impl;
    void Rebuild();
    void QueueAll(Millis now);
    bool LearnFrom(std::uint8_t status, int channel, int number, Receipt& receipt, Millis now);

    RemoteCore& core_;
    MidiMapping file_;
    MidiMapping resolved_;
    std::optional<std::string> armed_;
    Coalescer coalescer_;
    int listen_key_ = -1;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumiroute::remote
