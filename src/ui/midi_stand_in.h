// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The least a controller needs while the remote layer's MidiSession is not built yet:
// midi.conf's `note CH N = PATH` and `cc CH N = PATH` lines, a note pressing its path,
// a CC setting its path's level, each mapped note lit from the state feed, and the
// learn. Its members are MidiSession's, as the device side calls them, so that the
// session proper takes its place by a change of type (app_session.cpp).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remote/midi_mapping.h"
#include "remote/remote_core.h"

namespace lumiroute::ui {

// The path a click on the control `name` learns, from the vocabulary's table.
std::optional<std::string> StandInLearnPath(const std::string& name);
// midi.conf's lines for `mapping`.
std::string StandInConfText(const remote::MidiMapping& mapping);
// The element as the table names it ("note 1 56").
std::string StandInElement(const remote::MidiBinding& binding);
remote::MidiMapping StandInParse(const std::filesystem::path& file, std::ostream& err);

class MidiStandIn {
public:
    using Millis = remote::MidiSession::Millis;
    using Receipt = remote::MidiSession::Receipt;
    MidiStandIn(remote::RemoteCore& core, remote::MidiMapping file);
    ~MidiStandIn();
    MidiStandIn(const MidiStandIn&) = delete;
    MidiStandIn& operator=(const MidiStandIn&) = delete;

    Receipt Receive(std::span<const remote::MidiMessage> batch, Millis now);
    void Connect(Millis now);
    std::optional<Millis> NextDue(Millis now) const;
    std::vector<remote::MidiMessage> Flush(Millis now);
    void Arm(const std::string& path) { armed_ = path; }
    void Disarm() { armed_.reset(); }
    const std::optional<std::string>& Armed() const { return armed_; }
    void Remove(std::size_t index, Millis now);
    const remote::MidiMapping& Mapping() const { return file_; }
    const remote::MidiMapping& Resolved() const { return file_; }
    std::function<void()> OnMappingChanged;

private:
    void Lamp(const remote::Change& change);
    void Relight();

    remote::RemoteCore& core_;
    remote::MidiMapping file_;
    std::optional<std::string> armed_;
    int listen_key_ = 0;
    std::map<std::pair<int, int>, bool> pending_;  // (channel, note) -> lit
};

}  // namespace lumiroute::ui
