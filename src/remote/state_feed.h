// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window shows an operator, as paths of the remote's vocabulary (vocabulary.h):
// under every path a client may send, what it shows (a button grid's lamp under
// "colour/3", a fader's position under "pan", the word down under "rotation"), whether
// it takes a command now ("colour/3/enabled") and a level's range ("speed/range"); and
// what only a remote is told: the live values and the monitor row, playing or not, the
// current step, the step count, the step time text, the scene count, the window locked.
//
// Built from the control models' own change notifications, the same ones the window's
// mirror draws from, so every change reaches the listeners whatever made it: a click at
// the desk, a remote, playback, a recall, Open. A change costs only the entries its
// control feeds. The rig file's settings, which no control holds, are read again when
// Recheck says so.
//
// The stage entries (stage/N, vocabulary.h) are read from the frame, which is complete
// only once an event is over: they are read after each event, and only while a listener
// has asked for them, so that nothing is spent on them while no page shows the stage.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel/stage_spot.h"
#include "remote/command.h"
#include "shell/program.h"

namespace lumiroute::remote {

class StateFeed {
public:
    explicit StateFeed(Program& program);
    ~StateFeed();
    StateFeed(const StateFeed&) = delete;
    StateFeed& operator=(const StateFeed&) = delete;

    // Every path but the stage's with what it shows now, in a fixed order.
    std::vector<Change> Snapshot() const;
    // The stage entries as the frame holds them now.
    std::vector<Change> StageSnapshot() const;
    // Every path Snapshot holds, in its order (the stage's are StageSnapshot's).
    std::vector<std::string> Paths() const;

    // Called at once, inside the handler that made the change, with each path whose
    // values differ from the last ones reported. A listener only takes note (into a
    // Coalescer, say); it must not run commands from there.
    using Listener = std::function<void(const Change&)>;
    int Listen(Listener listener);
    // Told, after each event, of each stage entry that differs from the last one
    // reported to stage listeners; StageSnapshot gives a new one where they start.
    int ListenStage(Listener listener);
    // Either kind of listener.
    void Unlisten(int key);

    // After a change that no control reports (the rig dialog's OK set the rig): the
    // entries read from outside the controls are read again, and the listeners told of
    // those that differ.
    void Recheck();

private:
    struct Entry {
        std::string path;
        std::function<std::vector<Value>()> read;
        std::vector<Value> last;
    };
    void Add(std::string path, std::function<std::vector<Value>()> read, const std::vector<Control*>& sources);
    void SourceChanged(Control& source);
    void Reread(const std::vector<std::size_t>& indexes);
    void RereadStage();

    Program& program_;
    std::vector<Entry> entries_;
    struct StageEntry {
        std::size_t index;
        int slot;
    };
    std::vector<StageEntry> stage_;
    int event_end_key_ = 0;  // while stage listeners are there
    // Which entries each watched control feeds, and the key of its watcher.
    std::map<Control*, std::vector<std::size_t>> by_source_;
    std::map<Control*, int> watch_keys_;
    // The beat clock's entries, read again whenever the beat panel changes.
    std::vector<std::size_t> beat_;
    int beat_key_ = 0;
    std::vector<std::size_t> unwatched_;  // the entries no control reports, for Recheck
    std::vector<std::pair<int, Listener>> listeners_;
    std::vector<std::pair<int, Listener>> stage_listeners_;
    int next_listener_ = 0;
};

}  // namespace lumiroute::remote
