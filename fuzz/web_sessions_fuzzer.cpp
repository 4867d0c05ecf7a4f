// SPDX-License-Identifier: GPL-3.0-or-later
// Pages talking to the web sessions over the real program, as many at once as a stage
// may hold, with time passing between their words: each record opens or closes a page,
// answers a ping, lets time pass and polls, or hands one page a message of any bytes.
// Nothing may crash, everything sent out must be JSON, and nothing is sent to a page
// that is not open.
//
// A record: one byte of what and who (the low two bits the page, the next three what),
// one byte of milliseconds to pass first, and for a message one byte of length and the
// text.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "remote/web_sessions.h"
#include "remote_rig.h"

namespace lumiroute::fuzzing {
namespace {

using Sessions = web::WebSessions;

void CheckJson(const std::string& text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) Fault("a text out that is no JSON object: " + text.substr(0, 200));
}

void Story(const std::uint8_t* data, std::size_t size) {
    testing::RemoteRig rig;
    Sessions sessions(rig.core);
    std::set<Sessions::ClientId> open;
    bool pending = false;
    sessions.on_pending = [&] { pending = true; };
    auto poll = [&](Sessions::Millis now) {
        pending = false;
        for (const auto& out : sessions.Poll(now)) {
            if (!open.count(out.client)) Fault("something for a page that is not open");
            if (out.kind == Sessions::Outgoing::Kind::Text) CheckJson(out.text);
            if (out.kind == Sessions::Outgoing::Kind::Close) open.erase(out.client);
        }
        if (const auto wake = sessions.NextWake(now); wake && *wake < now) Fault("a wake in the past");
        if (!open.empty() && !sessions.NextWake(now)) Fault("open pages that are never woken for");
    };
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t what = data[at];
        rig.clock.Advance(data[at + 1]);
        at += 2;
        const Sessions::ClientId id = what & 3u;
        const auto now = rig.clock.Now();
        switch ((what >> 2) & 7u) {
            case 0:
                for (const std::string& text : sessions.Open(id, now)) CheckJson(text);
                open.insert(id);
                break;
            case 1:
                sessions.Close(id);
                open.erase(id);
                break;
            case 2: sessions.Pong(id, now); break;
            case 3: poll(now); break;
            default: {
                const std::size_t length = at < size ? std::min<std::size_t>(data[at], size - at - 1) : 0;
                const std::string_view text(reinterpret_cast<const char*>(data) + at + 1, length);
                at += 1 + length;
                const auto replies = sessions.Message(id, text, now);
                if (!open.count(id) && !replies.empty()) Fault("a reply to a page that is not open");
                for (const std::string& reply : replies) CheckJson(reply);
                break;
            }
        }
        // As the platform does: a change is sent once the event that made it is over.
        if (pending) poll(rig.clock.Now());
    }
    // Only the sessions are told of the time: the program's timers need not run it.
    poll(rig.clock.Now() + web::kSilenceLimitMs);
    if (sessions.Clients() != 0) Fault("a page still open after it was silent too long");
    CheckWire(rig.dmx);
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
