// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/midi_stand_in.h"

#include <cstddef>
#include <fstream>
#include <ostream>
#include <sstream>

namespace lumiroute::ui {

MidiStandIn::MidiStandIn(remote::RemoteCore& core, const std::filesystem::path& file, std::ostream& err)
    : core_(core) {
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind, eq, path;
        Mapping m;
        if (!(words >> kind)) continue;
        if (kind == "profile") continue;
        if ((kind == "note" || kind == "cc") && (words >> m.channel >> m.number >> eq >> path) && eq == "=" &&
            m.channel >= 1 && m.channel <= 16 && m.number >= 0 && m.number <= 127) {
            m.note = kind == "note";
            m.path = path;
            mappings_.push_back(m);
            continue;
        }
        err << "lumiroute: " << file.string() << ":" << n << ": not a MIDI mapping" << std::endl;
    }
    listen_key_ = core_.Feed().Listen([this](const remote::Change& change) { Lamp(change); });
}

MidiStandIn::~MidiStandIn() { core_.Feed().Unlisten(listen_key_); }

void MidiStandIn::Receive(const Bytes& message) {
    if (message.size() < 3) return;
    const int kind = message[0] & 0xF0, channel = (message[0] & 0x0F) + 1;
    const bool on = kind == 0x90 && message[2] > 0;
    if (kind != 0x90 && kind != 0xB0) return;
    if (!learning_.empty()) {
        if (kind == 0x90 && !on) return;
        const Mapping learned{kind == 0x90, channel, message[1], learning_};
        std::erase_if(mappings_, [&](const Mapping& m) {
            return m.note == learned.note && m.channel == learned.channel && m.number == learned.number;
        });
        mappings_.push_back(learned);
        learning_.clear();
        Relight();
        if (on_learned) on_learned();
        return;
    }
    for (const Mapping& m : mappings_) {
        if (m.channel != channel || m.number != message[1] || m.note != (kind == 0x90)) continue;
        if (m.note && !on) return;
        const float level = m.note ? 1.0F : static_cast<float>(message[2]) / 127.0F;
        core_.Run({m.path, {level}});
        return;
    }
}

void MidiStandIn::Relight() {
    for (const remote::Change& change : core_.Feed().Snapshot()) Lamp(change);
}

void MidiStandIn::Lamp(const remote::Change& change) {
    if (change.values.size() != 1) return;
    const auto* lit = std::get_if<std::int32_t>(&change.values[0]);
    if (!lit) return;
    bool any = false;
    for (const Mapping& m : mappings_)
        if (m.note && m.path == change.path) {
            pending_[{m.channel, m.number}] = *lit != 0;
            any = true;
        }
    if (any && on_pending) on_pending();
}

void MidiStandIn::Remove(std::size_t index) {
    if (index < mappings_.size()) mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string MidiStandIn::Save(const std::filesystem::path& file) const {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const Mapping& m : mappings_)
            out << (m.note ? "note " : "cc ") << m.channel << ' ' << m.number << " = " << m.path << '\n';
        out.flush();
        if (!out) return "cannot write " + temporary.string();
    }
    std::filesystem::rename(temporary, file, error);
    if (error) return error.message();
    return {};
}

std::vector<MidiStandIn::Bytes> MidiStandIn::Flush() {
    std::vector<Bytes> out;
    for (const auto& [key, lit] : pending_)
        out.push_back({static_cast<std::uint8_t>(0x90 | (key.first - 1)), static_cast<std::uint8_t>(key.second),
                       static_cast<std::uint8_t>(lit ? 1 : 0)});
    pending_.clear();
    return out;
}

}  // namespace lumiroute::ui
