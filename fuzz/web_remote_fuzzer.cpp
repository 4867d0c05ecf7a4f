// SPDX-License-Identifier: GPL-3.0-or-later
// What a browser, or anything else on the network, may send the web remote: the first
// byte chooses the door. Even: the bytes as they arrive on a connection, read as an HTTP
// request a piece at a time, decided by the gate and, for a pairing, tried as a code.
// Odd: the bytes as one WebSocket message of a paired page, read as a command and run
// by the remote core on the program, its frames on a recording interface.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "remote/web_gate.h"
#include "remote/web_http.h"
#include "remote/web_json.h"
#include "remote_rig.h"

namespace lumiroute::fuzzing {
namespace {

void Request(std::string_view bytes) {
    web::Gate gate("424242", web::OwnHosts({"192.0.2.1", "localhost"}, 8080), [] { return std::string("t"); });
    // Arriving in two pieces, as TCP may hand them over: the first piece never decides
    // what the whole would not.
    const std::size_t cut = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % bytes.size();
    for (const std::size_t have : {cut, bytes.size()}) {
        const web::ParseResult r = web::ParseHttpRequest(bytes.substr(0, have));
        switch (r.status) {
            case web::ParseStatus::Incomplete:
                if (have >= web::kMaxHeaderBytes + web::kMaxBodyBytes) Fault("a request past every bound still waits");
                break;
            case web::ParseStatus::Refused:
                if (r.http_status < 400 || r.http_status > 599) Fault("a refusal without an error status");
                web::HttpRefusal(r.http_status, r.reason);
                break;
            case web::ParseStatus::Complete: {
                if (r.consumed > have) Fault("a request longer than its bytes");
                if (r.request.Count("host") != 1) Fault("a request without its one Host");
                if (r.request.body.size() > web::kMaxBodyBytes) Fault("a body over the bound");
                const auto now = web::Clock::time_point{};
                for (const char* peer : {"127.0.0.1", "192.0.2.9"}) {
                    const web::Decision d = gate.Decide(r.request, peer, now);
                    if (d.kind == web::Decision::Kind::WebSocket && !gate.SameOrigin(r.request))
                        Fault("a WebSocket from another origin let through");
                    if (d.kind == web::Decision::Kind::WebSocket && std::string_view(peer) != "127.0.0.1")
                        Fault("a WebSocket of an unpaired address let through");
                    if (d.kind == web::Decision::Kind::Pair) {
                        const auto attempt = gate.Pair(peer, web::FormValue(r.request.body, "code"), now);
                        if (attempt.outcome == web::Gate::Outcome::Paired &&
                            web::FormValue(r.request.body, "code") != "424242")
                            Fault("paired by a wrong code");
                        if (attempt.outcome != web::Gate::Outcome::Paired) web::PairRefusalJson(attempt);
                    }
                    if (d.kind == web::Decision::Kind::Refuse) web::HttpRefusal(d.status, d.text);
                }
                break;
            }
        }
    }
}

void Message(std::string_view text) {
    if (text.size() > web::kMaxMessageBytes) return;  // the socket closes on a longer one
    testing::RemoteRig rig;
    const web::PageMessage m = web::ParsePageMessage(text);
    if (!m.error.empty()) {
        if (!m.command.path.empty()) Fault("a refused message still carries a command");
        web::ErrorJson(m.id, m.error);
        return;
    }
    if (m.command.path.empty() || m.command.path.size() > web::kMaxCommandChars) Fault("a command without a path");
    const remote::Reply reply = rig.core.Run(m.command);
    web::ReplyJson(m.id, reply);
    web::StateJson(rig.core.Feed().Snapshot(), true);
    CheckWire(rig.dmx);
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    lumiroute::fuzzing::Guarded([&] {
        if (data[0] % 2 == 0)
            lumiroute::fuzzing::Request(bytes);
        else
            lumiroute::fuzzing::Message(bytes);
    });
    return 0;
}
