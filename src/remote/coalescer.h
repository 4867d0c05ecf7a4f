// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Holds back one client's feed so that it gets at most a given number of updates a
// second: changes that come faster are merged, path by path, and the latest value of
// each path always goes out with the next update. Time is plain milliseconds on the
// caller's clock (the program's steady clock, or a test's manual clock); the coalescer
// never reads a clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/command.h"

namespace lumiroute::remote {

// DMX-512's own refresh limit serves the feed too.
inline constexpr int kMaxUpdatesPerSecond = 44;

class Coalescer {
public:
    using Millis = std::int64_t;

    explicit Coalescer(int max_per_second = kMaxUpdatesPerSecond);

    // A change to send; replaces a pending value of the same path, keeping its place.
    void Add(const Change& change);
    // Everything pending goes with the next update, whatever the limit (a full state
    // asked for is still one update).
    bool Pending() const { return !pending_.empty(); }

    // When the next update may leave: `now` or later; nothing when none is pending.
    std::optional<Millis> NextDue(Millis now) const;
    // The pending changes in the order they first came, when an update may leave at
    // `now`; nothing otherwise. Taking them counts as one update.
    std::vector<Change> Take(Millis now);

private:
    Millis gap_;  // shortest time between two updates
    std::optional<Millis> last_;
    std::vector<Change> pending_;
};

}  // namespace lumiroute::remote
