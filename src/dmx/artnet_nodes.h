// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dmx/artnet_packet.h"

namespace lumiroute {

// The nodes a controller has heard, from their ArtPollReply, and when it polls next.
// Pure rules with the time passed in, so tests drive them by hand; the output keeps
// one behind its own lock.
//
//  - A node subscribes to a port-address while one of its ports outputs it. Each of
//    a node's replies (one per bind index) is kept on its own, so a node with many
//    ports is the sum of its replies.
//  - A reply that misses three polls in a row is dropped: counted as each poll goes
//    out, so the answer window of a poll is the whole interval up to the next.
//  - Polls go out at Start and then every kPollInterval.
//  - At most kMaxEntriesPerNode replies are kept for one address, and kMaxEntries in
//    all. A full table still takes every answer from a reply it holds, and refuses
//    replies it does not know: a flood of forged replies can then fill the free room,
//    but never push out a node that already works, and the room comes back as the
//    forged entries miss their polls. The output takes a reply only from the address
//    it names, so one sender holds at most kMaxEntriesPerNode entries.
class ArtNetNodeTable {
public:
    using time_point = std::chrono::steady_clock::time_point;

    // Art-Net asks controllers to poll every 2.5 to 3 s; the middle leaves room for a
    // late wake-up either way.
    static constexpr std::chrono::milliseconds kPollInterval{2750};
    static constexpr int kMissedPollsToDrop = 3;
    // Above this many subscribers a universe goes out by broadcast instead.
    static constexpr std::size_t kUnicastLimit = 40;
    // Far above any rig's node count (a node with many ports sends a reply per port),
    // and small enough that the table's linear scans stay cheap at every frame.
    static constexpr std::size_t kMaxEntries = 1024;
    // Bind indexes one address may hold: 8 to 32 ports, at one to four a reply. A larger
    // gateway's further ports go without; a forger's further bind indexes are ignored.
    static constexpr std::size_t kMaxEntriesPerNode = 8;

    // Forgets every node and makes the first poll due at `now`.
    void Start(time_point now);
    // Forgets every node; no poll is due until the next Start.
    void Stop();

    bool PollDue(time_point now) const { return started_ && now >= next_poll_; }
    time_point NextPoll() const { return started_ ? next_poll_ : time_point::max(); }
    // A poll went out at `now`: ages every reply and books the next poll. Returns
    // the nodes that left the table (an address once, however many replies it had).
    std::vector<in_addr> PollSent(time_point now);

    // Takes a reply in; returns whether it made its node a new subscriber of
    // `port_address`, so that the output can send it the current frame at once. A new
    // reply finding the table full, or its address at kMaxEntriesPerNode, is refused.
    bool Heard(const ArtNodeReply& reply, std::uint16_t port_address);

    // Who takes `port_address`: each address once, in ascending order.
    std::vector<in_addr> Subscribers(std::uint16_t port_address) const;
    std::size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        ArtNodeReply reply;
        int missed = 0;        // polls gone out since its last answer, this one aside
        bool answered = true;  // answered since the last poll went out
    };

    bool Subscribes(in_addr ip, std::uint16_t port_address) const;

    std::vector<Entry> entries_;
    bool started_ = false;
    time_point next_poll_{};
};

}  // namespace lumiroute
