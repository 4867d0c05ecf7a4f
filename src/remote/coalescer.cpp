// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/coalescer.h"

#include <algorithm>

namespace lumiroute::remote {

// Rounded up, so that a whole second never holds more than the limit.
Coalescer::Coalescer(int max_per_second) : gap_((1000 + max_per_second - 1) / std::max(1, max_per_second)) {}

void Coalescer::Add(const Change& change) {
    auto same = std::find_if(pending_.begin(), pending_.end(), [&](const Change& c) { return c.path == change.path; });
    if (same != pending_.end())
        same->values = change.values;
    else
        pending_.push_back(change);
}

std::optional<Coalescer::Millis> Coalescer::NextDue(Millis now) const {
    if (pending_.empty()) return std::nullopt;
    if (!last_) return now;
    return std::max(now, *last_ + gap_);
}

std::vector<Change> Coalescer::Take(Millis now) {
    const auto due = NextDue(now);
    if (!due || *due > now) return {};
    last_ = now;
    std::vector<Change> out;
    out.swap(pending_);
    return out;
}

}  // namespace lumiroute::remote
