// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The least a controller needs until the remote layer maps MIDI itself: midi.conf's
// `note CH N = PATH` and `cc CH N = PATH` lines, a note pressing its path, a CC setting
// its path's level, and each mapped note lit from the state feed. The device side
// speaks to it only through Receive, Relight and Flush, the shape the mapping proper
// offers, so that it can take this one's place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "remote/remote_core.h"

namespace lumiroute::ui {

class MidiStandIn {
public:
    using Bytes = std::vector<std::uint8_t>;
    MidiStandIn(remote::RemoteCore& core, const std::filesystem::path& file, std::ostream& err);
    ~MidiStandIn();
    MidiStandIn(const MidiStandIn&) = delete;
    MidiStandIn& operator=(const MidiStandIn&) = delete;

    // Called with nothing to send when a lamp changes, so that the caller flushes once the
    // event is over.
    std::function<void()> on_pending;

    void Receive(const Bytes& message);
    // Every mapped note's lamp again (a controller just connected).
    void Relight();
    // The lamp messages due, each note's latest state once.
    std::vector<Bytes> Flush();

    struct Mapping {
        bool note = true;
        int channel = 1;  // 1..16
        int number = 0;
        std::string path;
    };
    const std::vector<Mapping>& Mappings() const { return mappings_; }

    // Learn: the next note or CC that arrives drives `path` (replacing what it drove).
    void Learn(const std::string& path) { learning_ = path; }
    bool Learning() const { return !learning_.empty(); }
    std::function<void()> on_learned;
    void Remove(std::size_t index);
    // midi.conf anew, through a file beside it renamed over it; the reason when it fails.
    std::string Save(const std::filesystem::path& file) const;

private:
    void Lamp(const remote::Change& change);

    remote::RemoteCore& core_;
    std::vector<Mapping> mappings_;
    std::string learning_;
    int listen_key_ = 0;
    std::map<std::pair<int, int>, bool> pending_;  // (channel, note) -> lit
};

}  // namespace lumiroute::ui
