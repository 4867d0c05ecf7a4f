// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/midi_stand_in.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <ostream>
#include <sstream>

#include "remote/vocabulary.h"

namespace lumiroute::ui {

using remote::MidiBinding;

std::optional<std::string> StandInLearnPath(const std::string& name) {
    for (const remote::Word& word : remote::Vocabulary()) {
        if (word.FeedOnly() || word.controls.empty()) continue;
        using S = remote::WordShape;
        if (word.shape == S::Group) {
            for (std::size_t k = 0; k < word.controls.size(); ++k)
                if (word.controls[k] == name) return word.path + "/" + std::to_string(k + 1);
        } else if (word.shape == S::Pad) {
            if (word.controls[0] == name && word.axes == remote::PadAxes::Both) return word.path;
        } else if (word.controls[0] == name) {
            return word.path;
        }
    }
    return std::nullopt;
}

std::string StandInElement(const MidiBinding& b) {
    return (b.kind == MidiBinding::Kind::Note ? "note " : "cc ") + std::to_string(b.channel) + " " +
           std::to_string(b.number);
}

std::string StandInConfText(const remote::MidiMapping& mapping) {
    std::string text;
    for (const MidiBinding& b : mapping.bindings) text += StandInElement(b) + " = " + b.path + "\n";
    return text;
}

remote::MidiMapping StandInParse(const std::filesystem::path& file, std::ostream& err) {
    remote::MidiMapping mapping;
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string kind, eq, path;
        MidiBinding b;
        if (!(words >> kind) || kind == "profile") continue;
        if ((kind == "note" || kind == "cc") && (words >> b.channel >> b.number >> eq >> path) && eq == "=" &&
            b.channel >= 1 && b.channel <= 16 && b.number >= 0 && b.number <= 127) {
            b.kind = kind == "note" ? MidiBinding::Kind::Note : MidiBinding::Kind::Cc;
            b.path = path;
            mapping.bindings.push_back(b);
            continue;
        }
        err << "lumiroute: " << file.string() << ":" << n << ": not a MIDI mapping" << std::endl;
    }
    return mapping;
}

MidiStandIn::MidiStandIn(remote::RemoteCore& core, remote::MidiMapping file) : core_(core), file_(std::move(file)) {
    listen_key_ = core_.Feed().Listen([this](const remote::Change& change) { Lamp(change); });
}

MidiStandIn::~MidiStandIn() { core_.Feed().Unlisten(listen_key_); }

MidiStandIn::Receipt MidiStandIn::Receive(std::span<const remote::MidiMessage> batch, Millis) {
    Receipt receipt;
    for (const remote::MidiMessage& message : batch) {
        const auto& bytes = message.bytes;
        if (bytes.size() < 3 || ((bytes[0] & 0xF0) != 0x90 && (bytes[0] & 0xF0) != 0xB0)) {
            ++receipt.unmapped;
            continue;
        }
        const bool note = (bytes[0] & 0xF0) == 0x90;
        const int channel = (bytes[0] & 0x0F) + 1;
        const bool press = note && bytes[2] > 0;
        if (armed_) {
            if (note && !press) continue;
            const MidiBinding learned{note ? MidiBinding::Kind::Note : MidiBinding::Kind::Cc, channel, bytes[1], -1,
                                      *armed_};
            std::erase_if(file_.bindings, [&](const MidiBinding& b) {
                return b.kind == learned.kind && b.channel == channel && b.number == learned.number;
            });
            file_.bindings.push_back(learned);
            armed_.reset();
            ++receipt.learned;
            Relight();
            if (OnMappingChanged) OnMappingChanged();
            continue;
        }
        const auto found = std::find_if(file_.bindings.begin(), file_.bindings.end(), [&](const MidiBinding& b) {
            return (b.kind == MidiBinding::Kind::Note) == note && b.channel == channel && b.number == bytes[1];
        });
        if (found == file_.bindings.end()) {
            ++receipt.unmapped;
            continue;
        }
        if (note && !press) continue;
        const float level = note ? 1.0F : static_cast<float>(bytes[2]) / 127.0F;
        const remote::Reply reply = core_.Run({found->path, {level}});
        if (reply.Ok()) {
            ++receipt.run;
        } else {
            ++receipt.refused;
            receipt.reason = reply.reason;
        }
    }
    return receipt;
}

void MidiStandIn::Connect(Millis) { Relight(); }

void MidiStandIn::Relight() {
    for (const remote::Change& change : core_.Feed().Snapshot()) Lamp(change);
}

void MidiStandIn::Remove(std::size_t index, Millis) {
    if (index >= file_.bindings.size()) return;
    file_.bindings.erase(file_.bindings.begin() + static_cast<std::ptrdiff_t>(index));
    if (OnMappingChanged) OnMappingChanged();
}

void MidiStandIn::Lamp(const remote::Change& change) {
    if (change.values.size() != 1) return;
    const auto* lit = std::get_if<std::int32_t>(&change.values[0]);
    if (!lit) return;
    for (const MidiBinding& b : file_.bindings)
        if (b.kind == MidiBinding::Kind::Note && b.path == change.path) pending_[{b.channel, b.number}] = *lit != 0;
}

std::optional<MidiStandIn::Millis> MidiStandIn::NextDue(Millis now) const {
    if (pending_.empty()) return std::nullopt;
    return now;
}

std::vector<remote::MidiMessage> MidiStandIn::Flush(Millis) {
    std::vector<remote::MidiMessage> out;
    for (const auto& [key, lit] : pending_)
        out.push_back({{static_cast<std::uint8_t>(0x90 | (key.first - 1)), static_cast<std::uint8_t>(key.second),
                        static_cast<std::uint8_t>(lit ? 1 : 0)}});
    pending_.clear();
    return out;
}

}  // namespace lumiroute::ui
