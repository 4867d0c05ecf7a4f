// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// OSC 1.0 over UDP, without the socket: the platform hands each datagram that arrives
// to Receive and sends the datagrams it returns; it calls Poll when NextWake comes (and
// soon after on_pending fires) and sends those too. Messages are read and written with
// liblo; bundles are taken apart and each message runs in order; address patterns
// match the vocabulary as OSC 1.0 defines them (osc_pattern.h).
//
// Addresses are /lumiroute/<path> of the remote core's vocabulary, and besides:
//   /lumiroute/ping ...   answered with /lumiroute/pong and the same arguments
//   /lumiroute/state      the whole state
// Feedback goes to every client heard from in the last 60 s, to the address and port it
// sent from (or the reply port, when set), coalesced to at most 44 updates a second
// each. A client that addressed a path with floats gets that path's feedback as floats
// 0.0..1.0 (faders and XY pads); otherwise ints. Anything wrong gets one
// /lumiroute/error (address, reason) back, at most a few a second, and changes nothing.
// Datagrams from outside the allowed networks, and from network, broadcast and
// multicast addresses, are dropped unanswered and counted.
//
// UDP's source address can be forged, so the server must not be a way to flood a third
// host: an endpoint counts as a client only once it sent a second datagram, and until
// then it gets back at most a few times the bytes it sent in the last second (no whole
// state). Whole states and pongs are rationed per client. Each datagram's work is
// bounded too (its messages, the commands it runs, the cost of its patterns), so that
// none holds the window's thread for more than a few milliseconds. When the table of
// clients is full, the one heard from least recently gives way, unproven ones first.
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

// Until an endpoint is proven, what it gets back in a second stays below this many
// times what it sent.
inline constexpr std::size_t kUnprovenAmplification = 4;
// Whole states: two at once, then one a second; pongs: four at once, then four a second.
inline constexpr int kStateBurst = 2;
inline constexpr int kStateEveryMs = 1000;
inline constexpr int kPongBurst = 4;
inline constexpr int kPongEveryMs = 250;
// One datagram's work: messages (bundles taken apart), commands run (a pattern that
// matches more is refused whole), address-pattern characters and groups (`*`, `[...]`,
// `{...}`), and pattern-matching steps over the vocabulary.
inline constexpr int kMaxMessagesPerDatagram = 32;
inline constexpr std::size_t kMaxCommandsPerDatagram = 32;
inline constexpr std::size_t kMaxPatternLength = 256;
inline constexpr int kMaxPatternGroups = 16;
inline constexpr std::size_t kMaxMatchStepsPerDatagram = 400'000;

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
    // Whether the endpoint (as feedback goes to it) is a client that proved itself.
    bool Proven(Endpoint to) const;
    // Replies and feedback not sent: over an unproven endpoint's byte budget, or pongs
    // and whole states over a client's ration.
    std::uint64_t Withheld() const { return withheld_; }

private:
    // So many at once, then one each `every` ms.
    struct Ration {
        int burst;
        Millis every;
        int tokens = burst;
        Millis since = 0;
        bool Take(Millis now);
        Millis NextAt() const { return since + every; }
    };
    struct Client {
        Millis first_heard = 0;
        Millis last_heard = 0;
        bool proven = false;
        std::size_t first_bytes = 0;    // the datagram an unproven endpoint was heard with
        std::size_t sent_unproven = 0;  // bytes sent to it since
        bool wants_state = false;
        Ration states{kStateBurst, kStateEveryMs};
        Ration pongs{kPongBurst, kPongEveryMs};
        Coalescer feed;
        std::set<std::string> float_paths;
        Millis error_window = 0;
        int errors_in_window = 0;
    };
    // What one datagram has done so far, against its bounds.
    struct Turn {
        Endpoint to;
        Client& client;
        std::vector<Datagram>& out;
        Millis now;
        int messages = 0;
        std::size_t commands = 0;
        std::size_t steps = 0;
        bool cut = false;  // past a bound: the rest of the datagram is ignored
    };
    Client& Admit(Endpoint to, std::size_t bytes, Millis now);
    bool Refused(std::uint32_t address) const;
    void Message(const std::uint8_t* data, std::size_t size, Turn& turn);
    void Bundle(const std::uint8_t* data, std::size_t size, Turn& turn, int depth);
    void Element(const std::uint8_t* data, std::size_t size, Turn& turn, int depth);
    void Error(const std::string& address, const std::string& reason, Turn& turn);
    // Sends, when an unproven endpoint's budget allows it.
    void Emit(Client& client, Endpoint to, std::vector<std::uint8_t> bytes, std::vector<Datagram>& out, Millis now);
    void Changed(const Change& change);
    // The changes as messages, in bundles of at most kMaxDatagram bytes.
    std::vector<std::vector<std::uint8_t>> Encode(const std::vector<Change>& changes, const Client& client) const;
    std::vector<Value> Feedback(const Change& change, const Client& client) const;

    RemoteCore& core_;
    std::vector<Cidr> allow_;
    std::optional<std::uint16_t> reply_port_;
    std::ostream& err_;
    std::vector<std::string> paths_;
    std::map<Endpoint, Client> clients_;
    int listen_key_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t withheld_ = 0;
};

}  // namespace lumiroute::remote
