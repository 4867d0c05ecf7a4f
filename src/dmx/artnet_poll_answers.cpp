// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/artnet_poll_answers.h"

#include <algorithm>
#include <optional>

namespace lumiroute {

namespace {

using time_point = ArtPollAnswerBudget::time_point;
using Duration = std::chrono::steady_clock::duration;

// When the bucket is full again after one more answer, if it has room for one.
std::optional<time_point> Spend(time_point full_at, time_point now, int per_second, int burst) {
    const Duration each = std::chrono::duration_cast<Duration>(std::chrono::seconds(1)) / per_second;
    const time_point from = std::max(full_at, now);
    // A full bucket has `burst` answers, so it may be up to burst - 1 answers behind now.
    if (from - now > each * (burst - 1)) return std::nullopt;
    return from + each;
}

}  // namespace

bool ArtPollAnswerBudget::Take(in_addr source, time_point now) {
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [&](const Source& s) { return s.address.s_addr == source.s_addr; });
    const time_point own = it == sources_.end() ? time_point::min() : it->full_at;
    const auto own_next = Spend(own, now, kAnswersPerSecond, kAnswerBurst);
    const auto all_next = Spend(all_full_at_, now, kAllAnswersPerSecond, kAllAnswerBurst);
    // A source over its own budget spends none of the shared one, and the other way round.
    if (!own_next || !all_next) return false;
    all_full_at_ = *all_next;
    if (it == sources_.end()) {
        if (sources_.size() < kMaxSources) {
            it = sources_.insert(sources_.end(), Source{source});
        } else {
            it = std::min_element(sources_.begin(), sources_.end(),
                                  [](const Source& a, const Source& b) { return a.full_at < b.full_at; });
            it->address = source;
        }
    }
    it->full_at = *own_next;
    return true;
}

}  // namespace lumiroute
