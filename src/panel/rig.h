// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Several scanners from one set of controls. With `follow = selected` in the rig file,
// each of slots 2..8 whose toggle is down follows slot 1: its eight channels carry slot
// 1's values through its own mounting (a scanner hung the other way round, or turned a
// quarter) and, while a scene plays, the step its offset puts it ahead. Without that
// line the toggles mean nothing and the output is slot 1 alone.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controls/controls.h"
#include "panel/scanner.h"

namespace lumiroute {

class LiveOutput;
class MainWindow;

// One scanner's eight channel values, in LiveValues order.
using ScannerValues = std::array<std::uint8_t, kChannelsPerScanner>;

// How a follower hangs relative to slot 1.
struct Mounting {
    bool invert_pan = false;
    bool invert_tilt = false;
    bool swap = false;  // pan and tilt exchanged, after inverting
    int offset = 0;     // steps ahead of slot 1 while a scene plays, 0..99

    bool operator==(const Mounting&) const = default;
};

inline constexpr int kMaxStepOffset = 99;

struct RigSlot {
    bool follows = false;  // the toggle stands down
    Mounting mounting;

    bool operator==(const RigSlot&) const = default;
};

struct RigSettings {
    bool follow_selected = false;
    std::array<RigSlot, kSlots + 1> by_slot{};  // by slot number; 0 and 1 never follow

    bool operator==(const RigSettings&) const = default;
};

// One line of the rig file: `follow` (slot 0 here) or `slot N` for N = 2..8.
struct RigEntry {
    int slot = 0;
    bool follow_selected = false;  // for `follow`
    RigSlot setup;                 // for `slot N`
};

// A key and its value text ("follows invert-pan offset 2") as a settings reader hands
// them out, or why they cannot be read; the caller names the file and line.
std::variant<RigEntry, std::string> ParseRigEntry(std::string_view key, std::string_view value);
void ApplyRigEntry(RigSettings& settings, const RigEntry& entry);
// A slot's words as ParseRigEntry reads them back, for writing the file again.
std::string RigSlotText(const RigSlot& slot);

// One `key = value` line of the rig file as the settings reader hands it out; origin
// says where it stands ("rig.conf:4").
struct RigFileEntry {
    std::string key;
    std::string value;
    std::string origin;
};
struct LoadedRig {
    RigSettings settings;
    std::vector<std::string> errors;  // "origin: why", one a line that was not taken
};
// Each line in turn, a later line of the same key over an earlier one.
LoadedRig LoadRig(std::span<const RigFileEntry> entries);

// The rig file's text with `settings` written into it. With `only_follows_of_slot`, the
// word `follows` alone is added to or taken from that slot's line (a toggle pressed);
// otherwise the follow line and every slot's words are written. Lines that already say
// what the settings say, comments, blank and unknown lines stay byte for byte, and a
// comment behind a changed value keeps its column where there is room. A slot without
// a line gets one at the end.
std::string RewriteRigText(std::string_view old_text, const RigSettings& settings,
                           std::optional<int> only_follows_of_slot = std::nullopt);
// RewriteRigText over the file at `path`, written whole or not at all; a missing file
// (and its folder) is made. Empty, or why the file was not written.
std::string SaveRigFile(const std::filesystem::path& path, const RigSettings& settings,
                        std::optional<int> only_follows_of_slot = std::nullopt);

// The followed slots' beams spread like a fan: every other one, from the first follower
// on, inverted in pan, the others not. A rig fanned so already gets every follower's
// pan back as slot 1's.
RigSettings FanRig(const RigSettings& settings);

// What the rig dialog shows and edits: one row per slot 1..8, slot 1 leading.
struct RigRow {
    int slot = 0;
    long long address = 0;  // as the slot's address field holds it
    bool follows = false;
    Mounting mounting;
    bool Editable() const { return slot >= 2; }
};
struct RigForm {
    bool follow_selected = false;
    std::array<RigRow, kSlots> rows{};
};
RigForm RigFormOf(const RigSettings& settings, const std::array<long long, kSlots>& addresses);
RigSettings RigSettingsOf(const RigForm& form);
// The form with its followers fanned (FanRig), the rest as it stands.
RigForm FanForm(const RigForm& form);
// The numbers the address fields AdrSc1 .. AdrSc8 hold.
std::array<long long, kSlots> AddressFieldValues(const MainWindow& window);

// A follower's eight values from the eight values it follows.
ScannerValues Mount(const ScannerValues& values, const Mounting& mounting);
// The step a follower `offset` steps ahead shows while slot 1 shows `step` of a scene of
// `steps` steps; playback's own wrap (at most the stored 100, step 1 for fewer than 1).
int OffsetStep(int step, int steps, int offset);

// The name of slot `slot`'s toggle (1..8): SpeedButton18 .. SpeedButton25, each above
// the address field of its slot.
std::string RigToggleName(int slot);

// The toggles above the address fields of slots 1..8.
struct RigControls {
    std::array<SpeedButton*, kSlots> toggles{};

    static RigControls Of(const MainWindow& window);
};

// The rig as the program holds it: the settings from the file and the toggles that say
// who follows now. It tells the output who follows and sends a slot that starts or
// stops following.
class Rig {
public:
    Rig(RigControls controls, LiveOutput& output) : c_(controls), output_(output) {}

    // Hooks the toggles' clicks.
    void Bind();

    // The rig from its file. With following on, each toggle of slots 2..8 stands as its
    // `follows` word says. After start-up (inside an event) the slots that start or stop
    // following are sent at once; before it, start-up's first frame carries them.
    void SetRig(const RigSettings& settings);
    // A toggle's click handler: the button has flipped already.
    void ToggleClick(int slot);
    // Flips slot's toggle and runs its click handler, whether or not the window lets a
    // click through (playback locks the toggles' group, a rig dialog need not wait).
    void Toggle(int slot);

    // The settings with each slot's `follows` as its toggle stands.
    RigSettings State() const;

    // After a toggle of a following rig changed: slot, and whether it follows now.
    std::function<void(int slot, bool follows)> OnToggleChanged;

private:
    SpeedButton& ToggleOf(int slot) const { return *c_.toggles.at(slot - 1); }
    void TellOutput() const;

    RigControls c_;
    LiveOutput& output_;
    RigSettings settings_;
};

}  // namespace lumiroute
