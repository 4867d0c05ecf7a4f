// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as midi.conf, through its reader and writer, and the same bytes as MIDI from
// a controller at a session over a program made once. What must hold:
//  - every message is one line naming the file and a line of it, at most one a line;
//  - the text written back (over the old text, and from nothing) reads as the same
//    mapping, the old text's bad lines kept as they were and no new ones;
//  - whatever the bytes, the session's commands leave only channels and values the
//    interface takes on the wire, and every LED message it sends is a whole one.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "remote/midi_mapping.h"
#include "remote_rig.h"

namespace lumiroute::fuzzing {
namespace {

std::size_t LineCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return n + 1;
        at = end + 1;
    }
    return n;
}

std::vector<std::size_t> NamedLines(const std::string& err) {
    std::vector<std::size_t> lines;
    std::istringstream in(err);
    for (std::string message; std::getline(in, message);) {
        if (message.rfind("midi.conf:", 0) != 0) Fault("a message that names no file: " + message);
        std::size_t n = 0, i = 10;
        while (i < message.size() && std::isdigit(static_cast<unsigned char>(message[i])) && n < 1'000'000)
            n = n * 10 + static_cast<std::size_t>(message[i++] - '0');
        if (n == 0 || i >= message.size() || message[i] != ':') Fault("a message that names no line: " + message);
        if (!lines.empty() && n <= lines.back()) Fault("two messages for one line, or out of order");
        lines.push_back(n);
    }
    if (!err.empty() && err.back() != '\n') Fault("a message without its line end");
    return lines;
}

// The same mapping, whatever the order of its lines (a later line that takes an
// element over keeps the earlier one's place, which a rewrite may not).
bool Same(const remote::MidiMapping& a, const remote::MidiMapping& b) {
    auto sorted = [](std::vector<remote::MidiBinding> v) {
        std::sort(v.begin(), v.end(), [](const remote::MidiBinding& x, const remote::MidiBinding& y) {
            return std::tie(x.kind, x.channel, x.number, x.second) < std::tie(y.kind, y.channel, y.number, y.second);
        });
        return v;
    };
    return a.profile == b.profile && sorted(a.bindings) == sorted(b.bindings);
}

void CheckConf(std::string_view text) {
    std::ostringstream err;
    const remote::MidiMapping m = remote::ParseMidiConf(text, "midi.conf", err);
    const std::vector<std::size_t> bad = NamedLines(err.str());
    if (!bad.empty() && bad.back() > LineCount(text)) Fault("a message names a line past the end");

    const std::string over = remote::WriteMidiConf(m, text);
    std::ostringstream err2;
    const remote::MidiMapping again = remote::ParseMidiConf(over, "midi.conf", err2);
    if (!Same(again, m)) Fault("the rewritten text reads otherwise");
    if (NamedLines(err2.str()).size() != bad.size()) Fault("the rewrite changed how many lines are bad");

    std::ostringstream err3;
    const remote::MidiMapping fresh = remote::ParseMidiConf(remote::WriteMidiConf(m, ""), "midi.conf", err3);
    if (!Same(fresh, m) || !err3.str().empty()) Fault("the mapping written from nothing reads otherwise");
}

void CheckMessages(const std::uint8_t* data, std::size_t size) {
    static testing::RemoteRig rig;
    static remote::MidiSession session(rig.core, [] {
        std::ostringstream ignored;
        return remote::ParseMidiConf("profile = apc-mini-mk2\ncc 1 7 39 = speed\ncc 2 1 2 = pantilt\n", "midi.conf",
                                     ignored);
    }());
    static std::int64_t now = 0;
    // The bytes as a port hands them: a status byte and the data bytes after it.
    std::vector<remote::MidiMessage> batch;
    for (std::size_t i = 0; i < size; ++i) {
        if ((data[i] & 0x80) != 0 || batch.empty()) batch.push_back({});
        batch.back().bytes.push_back(data[i]);
    }
    if (size > 0 && data[0] == 0xF4) session.Arm("colour/3");  // now and then a learn
    rig.dmx.Clear();
    session.Receive(batch, now);
    CheckWire(rig.dmx);
    now += 7;
    if (size > 0 && data[size - 1] == 0xF5) session.Connect(now);
    if (const auto due = session.NextDue(now); due && *due <= now + 100) {
        now = *due;
        for (const remote::MidiMessage& m : session.Flush(now)) {
            const bool sysex = !m.bytes.empty() && m.bytes.front() == 0xF0;
            if (sysex ? m.bytes.back() != 0xF7
                      : (m.bytes.size() != 3 || m.bytes[0] < 0x80 || m.bytes[1] > 0x7F || m.bytes[2] > 0x7F))
                Fault("an LED message that is no whole message");
        }
    }
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] {
        lumiroute::fuzzing::CheckConf(std::string_view(reinterpret_cast<const char*>(data), size));
        lumiroute::fuzzing::CheckMessages(data, size);
    });
    return 0;
}
