#pragma once

// OSC 1.0 over UDP, without the socket: the platform hands each datagram that arrives
// to Receive and sends the datagrams it returns; it calls Poll when NextWake comes (and
// soon after on_pending fires) and sends those too. Messages are read and written with
// liblo; bundles are taken apart and each message runs in order; address patterns
// match the vocabulary as OSC 1.0 defines them.
//
// Addresses are /lumiroute/<path> of the remote core's vocabulary, and besides:
//   /lumiroute/ping ...   answered with /lumiroute/pong and the same arguments
//   /lumiroute/state      the whole state, at once
// Feedback goes to every client heard from in the last 60 s, to the address and port it
// sent from (or the reply port, when set), coalesced to at most 44 updates a second
// each. A client that addressed a path with floats gets that path's feedback as floats
// 0.0..1.0 (faders and XY pads); otherwise ints. Anything wrong gets one
// /lumiroute/error (address, reason) back, at most a few a second, and changes nothing.
// Datagrams from outside the allowed networks are dropped unanswered and counted.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "remote/coalescer.h"
#include "remote/osc_settings.h"
#include "remote/remote_core.h"

namespace lumiroute::remote {

struct Endpoint {
    std::uint32_t address = 0;  // host byte order
    std::uint16_t port = 0;
    auto operator<=>(const Endpoint&) const = default;
};

struct Datagram {
    Endpoint to;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::int64_t kClientTimeoutMs = 60'000;
inline constexpr std::size_t kMaxClients = 64;
// Feedback bundles stay below a common MTU, so nothing is fragmented on the way.
inline constexpr std::size_t kMaxDatagram = 1400;

class OscServer {
public:
    using Millis = Coalescer::Millis;

    // `err` takes the one line said the first time a stranger is dropped.
    OscServer(RemoteCore& core, std::vector<Cidr> allow, std::optional<std::uint16_t> reply_port, std::ostream& err);
    ~OscServer();
    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    // One datagram from `from`: runs its commands, answers what needs an answer.
    std::vector<Datagram> Receive(std::span<const std::uint8_t> data, Endpoint from, Millis now);
    // The feedback that is due, and forgets clients gone quiet.
    std::vector<Datagram> Poll(Millis now);
    // When Poll has work next; nothing while no feedback is pending (idle costs nothing).
    std::optional<Millis> NextWake(Millis now) const;

    // Fires when feedback becomes pending, inside whatever event changed the window; the
    // platform then calls Poll once that event is over.
    std::function<void()> on_pending;

    std::uint64_t Dropped() const { return dropped_; }
    std::size_t Clients() const { return clients_.size(); }

private:
    struct Client {
        Millis last_heard = 0;
        Coalescer feed;
        std::set<std::string> float_paths;
        Millis error_window = 0;
        int errors_in_window = 0;
    };
    void Message(const std::uint8_t* data, std::size_t size, Endpoint reply_to, Client* client,
                 std::vector<Datagram>& out, Millis now);
    void Bundle(const std::uint8_t* data, std::size_t size, Endpoint reply_to, Client* client,
                std::vector<Datagram>& out, Millis now, int depth);
    void Element(const std::uint8_t* data, std::size_t size, Endpoint reply_to, Client* client,
                 std::vector<Datagram>& out, Millis now, int depth);
    void Error(const std::string& address, const std::string& reason, Endpoint to, Client* client,
               std::vector<Datagram>& out, Millis now);
    void Changed(const Change& change);
    // The changes as messages, in bundles of at most kMaxDatagram bytes.
    std::vector<Datagram> Encode(const std::vector<Change>& changes, const Client& client, Endpoint to) const;
    std::vector<Value> Feedback(const Change& change, const Client& client) const;

    RemoteCore& core_;
    std::vector<Cidr> allow_;
    std::optional<std::uint16_t> reply_port_;
    std::ostream& err_;
    std::vector<std::string> paths_;
    std::map<Endpoint, Client> clients_;
    int listen_key_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace lumiroute::remote
