// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace lumiroute {

// Which ArtPolls a controller answers. An ArtPoll is 14 bytes and its ArtPollReply 239,
// and a poll's source address is whatever the sender wrote: answered at once, a flood of
// polls would turn us into a 17-fold amplifier aimed at any host. A console polls every
// 2.5 to 3 s, and a second console or a node that polls on a change adds a few more;
// so each source address has a small budget (a token bucket: kAnswersPerSecond, at
// most kAnswerBurst at once), and all sources together a larger one, which bounds what
// a flood from ever new forged sources gets out of us.
//
// Only kMaxSources addresses are remembered. A newcomer pushes out the one whose
// budget is fullest (usually one that stopped polling, whose bucket is full again, so
// forgetting it changes nothing).
//
// Pure rules with the time passed in, so tests drive them by hand.
class ArtPollAnswerBudget {
public:
    using time_point = std::chrono::steady_clock::time_point;

    static constexpr int kAnswersPerSecond = 3;
    static constexpr int kAnswerBurst = 3;
    static constexpr int kAllAnswersPerSecond = 20;
    static constexpr int kAllAnswerBurst = 20;
    static constexpr std::size_t kMaxSources = 64;

    // Whether a poll from `source` at `now` gets an answer; counts it if so.
    bool Take(in_addr source, time_point now);
    std::size_t Sources() const { return sources_.size(); }

private:
    // A bucket kept as the time it is full again (the generic cell rate algorithm):
    // one time point instead of a count and a refill time.
    struct Source {
        in_addr address{};
        time_point full_at = time_point::min();
    };

    std::vector<Source> sources_;
    time_point all_full_at_ = time_point::min();
};

}  // namespace lumiroute
