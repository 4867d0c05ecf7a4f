// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The remote core: one vocabulary of commands and one state feed, in the window's own
// terms, for every remote transport (OSC, the web remote). No sockets and no toolkit.
//
// How a transport uses it:
// - The platform makes one DeskModal and gives the Program a ModalTrackingHost around
//   its own host, so the core knows when a box is open at the desk.
// - It makes one RemoteCore over the Program and that DeskModal, on the window's
//   thread, after the window's models exist and for no longer than the Program lives.
// - Each command a client sends becomes a Command (path + typed arguments) handed to
//   Run on the window's thread, outside any running event; Run puts it through the
//   program's one event entry exactly as the matching click, drag or bar move, and
//   answers Done, Ignored, or Refused/Failed with a reason for the client. Nothing
//   queues: a command that cannot run now is refused.
// - For feedback it listens to Feed(): each Change goes into the client's own
//   Coalescer (at most 44 updates a second, the latest value of each path always sent),
//   and the transport sends what Coalescer::Take hands out when Coalescer::NextDue
//   comes, on the program's clock (a QTimer aimed at it; no timer while nothing is
//   pending). A new client, or one that asks, gets Feed().Snapshot() in one update.
// - Paths() lists every command path, for a transport's own address matching.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remote/coalescer.h"
#include "remote/command.h"
#include "remote/desk_modal.h"
#include "remote/state_feed.h"
#include "remote/vocabulary.h"
#include "shell/program.h"

namespace lumiroute::remote {

class RemoteCore {
public:
    RemoteCore(Program& program, const DeskModal& modal);
    RemoteCore(const RemoteCore&) = delete;
    RemoteCore& operator=(const RemoteCore&) = delete;

    Reply Run(const Command& command);

    StateFeed& Feed() { return feed_; }
    // Every path the vocabulary takes, in a fixed order (per-button forms included:
    // "colour/1" .. "colour/8").
    std::vector<std::string> Paths() const;
    // The int range of a path that also takes a level 0.0..1.0 (pan, tilt, pantilt, the
    // bars), for a transport that answers a fader in its own floats; nothing otherwise.
    std::optional<std::pair<int, int>> LevelRange(const std::string& path) const;

private:
    using Handler = std::function<Reply(const std::vector<Value>&)>;
    void Define(const std::string& path, Handler handler);
    // The vocabulary's shapes (vocabulary.h), each defining one or more paths.
    void Button(const std::string& path, SpeedButton& button);
    void Group(const std::string& path, const std::vector<SpeedButton*>& buttons,
               const std::vector<std::string>& names = {});
    void Bar(const std::string& path, ScrollBar& bar);
    void Toggle(const std::string& path, SpeedButton& on, SpeedButton& off);
    void Scenes(const std::string& path, ComboBox& scenes);
    void BeatWord(const Word& word);
    // Pan and tilt through the pad: `pan`, `tilt` each say whether it is set.
    Reply MovePad(const std::vector<Value>& args, bool pan, bool tilt);
    // The control may take the input now, else why not.
    Reply Check(const Control& control) const;
    // Runs `action` through the event entry; Failed when it ended in an error box.
    Reply Input(const std::function<void()>& action);

    Program& program_;
    const DeskModal& modal_;
    StateFeed feed_;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> paths_;
    std::map<std::string, std::pair<int, int>> level_ranges_;
};

}  // namespace lumiroute::remote
