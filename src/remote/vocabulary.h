// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The remote's vocabulary as one table: each word is a path, its shape and the window's
// controls it drives or reads. RemoteCore builds its commands from it and StateFeed its
// entries, so that every path a client may send is one it is told about, in the same
// words, and neither list can drift from the other.
//
// What the feed reports besides a word's own paths (derived for every word that takes
// commands, so the page learns from the desk what it used to work out for itself):
//   <path>/enabled  true while the command would not be refused as disabled or locked
//                   (the control and every container around it enabled; the window
//                   itself is the outermost container, locked during a reset)
//   <path>/range    [min, max] of a level (the bars and the pad)
//   scenes          how many entries the scene list holds

#include <string>
#include <string_view>
#include <vector>

namespace lumiroute::remote {

enum class WordShape {
    // ---- commands, reported under the same paths ----
    Button,     // a press clicks it; reports its lamp (1 down, 0 up)
    Group,      // buttons of one group: `path` takes a number 1..n (or one of `names`),
                // `path/k` (and `path/<name>`) are presses; reports the one down
                // (its number, or its name: 0 or "" for none) and a lamp for each
    Bar,        // a scroll bar: takes a level; reports its position and `path/range`
    Pad,        // the pan/tilt pad along `axes`: a drag to the point; reports where the
                // marker stands and `path/range`
    Toggle,     // strobe: 1 presses the first control; 0, while it is down, presses the
                // second (the shutter's Offen); reports the first's lamp
    SceneList,  // the scene list: `path` takes a scene number, `path/k` are presses;
                // reports the scene selected, a lamp for each, and `scenes`
    // The beat clock (Program::Beats), which no window control holds:
    BeatPress,   // a press runs `beat`'s action (tap, x2, /2, resync); reports 0
    BeatTempo,   // takes a tempo in BPM (a real 30..300); reports it, in tenths
    BeatFlag,    // "Im Takt abspielen": takes 1 or 0; reports it
    BeatChoice,  // the source: takes one of `names`; reports the one chosen
    // ---- reported only ----
    Caption,  // a label's text, as a number where it holds one
    Running,  // whether the control is enabled (STOP is, exactly while a scene plays)
    Locked,   // the window takes no input (a scanner reset runs)
    // The rig file's settings, which no control holds: reported as the program holds
    // them, and read again when StateFeed::Recheck is called.
    RigFollow,  // 1 while followers follow slot 1 (`follow = selected`), else 0
    Mounting,   // `slot`'s mounting in the rig file's words ("invert-pan offset 2", "")
    // The stage view: what the frame holds for each driven slot, read only after an event
    // and only for a listener that asked (StateFeed::ListenStage).
    //   stage/N      [] while slot N drives no scanner; else [lit, x, y, radius, colour,
    //                right colour, gobo, effect, strobe Hz, scroll Hz, then each beam's
    //                x, y]: lit 1 unless the shutter is closed; places and the radius in
    //                thousandths of the stage's side (x across, y down stage, as on the
    //                pad); colours 0..7 on the wheel (the right half's differs for a half
    //                colour); gobo 0..6; effect 0 open, 1 flood, 2 art, 3 day, 4 prism;
    //                one beam, or a prism's three; Hz 0 for none
    //   stage/wheel  the wheel's eight colours as "#rrggbb", as the desk draws them
    Stage,
    StageWheel,
    // The beat clock's lamp, 1..4 (the beat of the bar, 1 its first), as far as a lamp is
    // shown (BeatPanel::ShowBeat); and the listening source's confidence, 0..1.
    BeatCount,
    BeatConfidence,
};

enum class BeatAction { None, Tap, Double, Half, Resync };

enum class PadAxes { None, Pan, Tilt, Both };

struct Word {
    std::string path;
    WordShape shape;
    // By name in the window. Group: the buttons in the order that numbers them; Pad:
    // the pad, then the marker; Toggle: the button, then the one that ends it.
    std::vector<std::string> controls;
    // Group: one word for each button, for `path <word>` and `path/<word>`; empty for
    // a group numbered only.
    std::vector<std::string> names;
    PadAxes axes = PadAxes::None;
    int slot = 0;                        // Mounting: the slot 2..8; Stage: 1..8
    BeatAction beat = BeatAction::None;  // BeatPress

    bool FeedOnly() const { return shape >= WordShape::Caption; }
};

// The words in their fixed order, which is also the order of Paths() and Snapshot().
const std::vector<Word>& Vocabulary();

inline constexpr std::string_view kEnabledSuffix = "/enabled";
inline constexpr std::string_view kRangeSuffix = "/range";
inline constexpr std::string_view kSceneCountPath = "scenes";
// A pad axis runs over the pad's first 256 pixels.
inline constexpr int kPadMax = 255;

// A path the feed reports and no client may send: a feed-only word's, an "/enabled",
// a "/range", or the scene count.
bool FeedOnlyPath(std::string_view path);

}  // namespace lumiroute::remote
