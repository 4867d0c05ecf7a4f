// SPDX-License-Identifier: GPL-3.0-or-later
// The one event entry: every event ends at the DMX interface, whatever leaves it, and
// only the program's own failures reach the error box.

#include "shell/event_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/errors.h"
#include "recording_dmx.h"
#include "scripted_host.h"

namespace lumiroute::testing {
namespace {

using Op = RecordingDmx::Op;

struct EntryCase {
    const char* name;
    std::function<void()> fail;  // after the event's one channel
    std::vector<std::string> shown;
    bool passes_on;  // the exception leaves Run
};

TEST(EventEntryTest, EveryEventEndsAtTheInterfaceBeforeAnyBox) {
    const EntryCase cases[] = {
        {"no failure", [] {}, {}, false},
        {"range error", [] { throw RangeError(); }, {kRangeError}, false},
        {"file error", [] { throw FileError("Datei fehlt"); }, {"error: Datei fehlt"}, false},
        {"unexpected exception", [] { throw std::logic_error("bug"); }, {}, true},
        {"not even an exception", [] { throw 7; }, {}, true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDmx dmx;
        ScriptedHost host;
        std::vector<RecordingDmx::Call> at_box;
        host.while_modal = [&] { at_box = dmx.calls; };
        EventEntry entry(host, dmx);

        bool passed_on = false;
        try {
            entry.Run([&] {
                dmx.DmxSetChannel(1, 99);
                c.fail();
                dmx.DmxSetChannel(2, 99);
            });
        } catch (...) {
            passed_on = true;
        }

        EXPECT_EQ(passed_on, c.passes_on);
        const std::vector<RecordingDmx::Call> ended = {{Op::Set, 1, 99}, {Op::EndOfEvent}};
        if (c.shown.empty() && !c.passes_on) {
            EXPECT_EQ(dmx.calls,
                      (std::vector<RecordingDmx::Call>{{Op::Set, 1, 99}, {Op::Set, 2, 99}, {Op::EndOfEvent}}));
        } else {
            EXPECT_EQ(dmx.calls, ended);
        }
        EXPECT_EQ(host.log, c.shown);
        if (!c.shown.empty()) {
            EXPECT_EQ(at_box, ended);
        }
    }
}

}  // namespace
}  // namespace lumiroute::testing
