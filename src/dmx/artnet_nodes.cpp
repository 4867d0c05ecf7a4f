// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/artnet_nodes.h"

#include <algorithm>

namespace lumiroute {

namespace {

bool SameNode(const ArtNodeReply& a, const ArtNodeReply& b) {
    return a.ip.s_addr == b.ip.s_addr && a.bind_index == b.bind_index;
}

bool Outputs(const ArtNodeReply& r, std::uint16_t port_address) {
    return std::find(r.outputs.begin(), r.outputs.end(), port_address) != r.outputs.end();
}

}  // namespace

void ArtNetNodeTable::Start(time_point now) {
    entries_.clear();
    started_ = true;
    next_poll_ = now;
}

void ArtNetNodeTable::Stop() {
    entries_.clear();
    started_ = false;
}

std::vector<in_addr> ArtNetNodeTable::PollSent(time_point now) {
    // Booked from now rather than from when it was due, so a late wake-up never
    // brings two polls close together.
    next_poll_ = now + kPollInterval;
    std::vector<in_addr> gone;
    for (auto& e : entries_) {
        e.missed = e.answered ? 0 : e.missed + 1;
        e.answered = false;
    }
    const auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                            [](const Entry& e) { return e.missed < kMissedPollsToDrop; });
    for (auto it = keep; it != entries_.end(); ++it) {
        const in_addr ip = it->reply.ip;
        const bool still_there =
            std::any_of(entries_.begin(), keep, [&](const Entry& e) { return e.reply.ip.s_addr == ip.s_addr; });
        const bool said = std::any_of(gone.begin(), gone.end(), [&](in_addr g) { return g.s_addr == ip.s_addr; });
        if (!still_there && !said) gone.push_back(ip);
    }
    entries_.erase(keep, entries_.end());
    return gone;
}

bool ArtNetNodeTable::Heard(const ArtNodeReply& reply, std::uint16_t port_address) {
    const bool before = Subscribes(reply.ip, port_address);
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return SameNode(e.reply, reply); });
    if (reply.outputs.empty()) {
        // Nothing to send it; an entry would only wait to age out.
        if (it != entries_.end()) entries_.erase(it);
    } else if (it == entries_.end()) {
        // Full: the known nodes keep their places, the newcomer waits for room.
        if (entries_.size() >= kMaxEntries) return false;
        const auto held = std::count_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.reply.ip.s_addr == reply.ip.s_addr; });
        if (static_cast<std::size_t>(held) >= kMaxEntriesPerNode) return false;
        entries_.push_back(Entry{reply});
    } else {
        *it = Entry{reply};
    }
    return !before && Subscribes(reply.ip, port_address);
}

bool ArtNetNodeTable::Subscribes(in_addr ip, std::uint16_t port_address) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.reply.ip.s_addr == ip.s_addr && Outputs(e.reply, port_address);
    });
}

std::vector<in_addr> ArtNetNodeTable::Subscribers(std::uint16_t port_address) const {
    std::vector<in_addr> out;
    for (const auto& e : entries_)
        if (Outputs(e.reply, port_address)) out.push_back(e.reply.ip);
    std::sort(out.begin(), out.end(), [](in_addr a, in_addr b) { return ntohl(a.s_addr) < ntohl(b.s_addr); });
    out.erase(std::unique(out.begin(), out.end(), [](in_addr a, in_addr b) { return a.s_addr == b.s_addr; }),
              out.end());
    return out;
}

}  // namespace lumiroute
