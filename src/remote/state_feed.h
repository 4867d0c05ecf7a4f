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

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panel/main_window.h"
#include "panel/rig.h"
#include "remote/command.h"

namespace lumiroute::remote {

class StateFeed {
public:
    StateFeed(MainWindow& window, const Rig& rig);
    ~StateFeed();
    StateFeed(const StateFeed&) = delete;
    StateFeed& operator=(const StateFeed&) = delete;

    // Every path with what it shows now, in a fixed order.
    std::vector<Change> Snapshot() const;
    // Every path the feed reports.
    std::vector<std::string> Paths() const;

    // Called at once, inside the handler that made the change, with each path whose
    // values differ from the last ones reported. A listener only takes note (into a
    // Coalescer, say); it must not run commands from there.
    using Listener = std::function<void(const Change&)>;
    int Listen(Listener listener);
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

    MainWindow& window_;
    std::vector<Entry> entries_;
    // Which entries each watched control feeds, and the key of its watcher.
    std::map<Control*, std::vector<std::size_t>> by_source_;
    std::map<Control*, int> watch_keys_;
    std::vector<std::size_t> unwatched_;  // the entries no control reports, for Recheck
    std::vector<std::pair<int, Listener>> listeners_;
    int next_listener_ = 0;
};

}  // namespace lumiroute::remote
