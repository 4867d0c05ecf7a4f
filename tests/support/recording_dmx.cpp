// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_dmx.h"

#include <cstddef>

namespace lumiroute::testing {

std::vector<std::pair<int, int>> RecordingDmx::Sets() const {
    std::vector<std::pair<int, int>> out;
    for (const Call& c : calls)
        if (c.op == Op::Set) out.emplace_back(c.a, c.b);
    return out;
}

std::vector<int> RecordingDmx::SentOn(int channel) const {
    std::vector<int> out;
    for (const Call& c : calls)
        if (c.op == Op::Set && c.a == channel) out.push_back(c.b);
    return out;
}

int RecordingDmx::Count(Op op) const {
    int n = 0;
    for (const Call& c : calls) n += c.op == op;
    return n;
}

std::vector<std::pair<int, int>> Frame(const std::vector<int>& values) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < values.size(); ++i) out.emplace_back(static_cast<int>(i) + 1, values[i]);
    return out;
}

}  // namespace lumiroute::testing
