// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "dmx/dmx_interface.h"

namespace lumiroute::testing {

// Logs every call in order; DmxOpen answers with `open_result`.
class RecordingDmx : public DmxInterface {
public:
    enum class Op { Open, Close, Set, EndOfEvent };
    struct Call {
        Op op;
        int a = 0, b = 0;
        bool operator==(const Call&) const = default;
    };

    // A frame handed ahead of its tick; kept apart from `calls`, whose order is the one
    // the program has always made.
    struct Held {
        DmxTime due;
        std::vector<int> levels;  // channels 1..n
    };

    int open_result = 1;
    std::vector<Call> calls;
    std::vector<Held> held;
    // Runs at each EndOfEvent, when the frame would go out.
    std::function<void()> on_end_of_event;

    int DmxOpen(int port) override {
        calls.push_back({Op::Open, port});
        return open_result;
    }
    void DmxClose() override { calls.push_back({Op::Close}); }
    void DmxSetChannel(int channel, int value) override { calls.push_back({Op::Set, channel, value}); }
    void EndOfEvent() override {
        calls.push_back({Op::EndOfEvent});
        if (on_end_of_event) on_end_of_event();
    }
    void HoldNextFrame(DmxTime due, std::span<const std::uint8_t> levels) override {
        held.push_back({due, {levels.begin(), levels.end()}});
    }

    // The (channel, value) pairs set, in order.
    std::vector<std::pair<int, int>> Sets() const;
    // The values set on one channel, in order.
    std::vector<int> SentOn(int channel) const;
    int Count(Op op) const;
    void Clear() {
        calls.clear();
        held.clear();
    }
};

// (1, v1), (2, v2), ... for a whole frame of channels 1..n.
std::vector<std::pair<int, int>> Frame(const std::vector<int>& values);

}  // namespace lumiroute::testing
